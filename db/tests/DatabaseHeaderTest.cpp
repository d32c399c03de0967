// The header reader against files the engine's own tools left in each state, and against bytes
// that only look like a header.
#include "db/DatabaseHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "db/IBDatabase.h"
#include "testsupport/CaughtError.h"
#include "testsupport/DatabaseVariants.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/TempFolder.h"

namespace db {

// Failures then show the fields rather than bytes.
void PrintTo(const TDatabaseHeader& AHeader, std::ostream* AStream) {
  *AStream << "{page " << AHeader.PageSize << ", ODS " << AHeader.Ods.Major << "." << AHeader.Ods.Minor
           << ", backup " << static_cast<int>(AHeader.BackupLock) << ", shutdown "
           << static_cast<int>(AHeader.Shutdown) << ", next header page " << AHeader.NextHeaderPage
           << ", file sequence " << AHeader.FileSequence << ", difference file \"" << AHeader.DifferenceFile
           << "\", continuation files";
  for (const std::string& File : AHeader.ContinuationFiles) *AStream << " \"" << File << "\"";
  *AStream << "}";
}

}  // namespace db

namespace dbtest {
namespace {

using db::TBackupLockState;
using db::TDatabaseHeader;
using db::TShutdownMode;
using testsupport::TTempFolder;

constexpr std::uint32_t DemoPageSize = 8192;

std::string HeaderBytes(const std::string& APath) {
  return testsupport::ReadFileBytes(APath).substr(0, db::DatabaseHeaderReadSize);
}

// What a fresh demo database's header says; each case changes what its state changes.
TDatabaseHeader FreshHeader() {
  TDatabaseHeader Header;
  Header.PageSize = DemoPageSize;
  Header.Ods = testsupport::EngineOds();
  return Header;
}

struct TVariant {
  const char* Name;
  // Brings the demo database ADemo, in AFolder, into the state; returns the header it must have.
  std::function<TDatabaseHeader(const TTempFolder& AFolder, const std::string& ADemo)> Make;
};

void PrintTo(const TVariant& AVariant, std::ostream* AStream) { *AStream << AVariant.Name; }

TDatabaseHeader ShutDownIn(TShutdownMode AMode, const std::string& ADemo) {
  testsupport::ShutDown(ADemo, AMode);
  TDatabaseHeader Expected = FreshHeader();
  Expected.Shutdown = AMode;
  return Expected;
}

const TVariant Variants[] = {
    {"Fresh", [](const TTempFolder&, const std::string&) { return FreshHeader(); }},
    {"LockedByNbackup",
     [](const TTempFolder&, const std::string& ADemo) {
       static_cast<void>(testsupport::LockForPhysicalBackup(ADemo));
       TDatabaseHeader Expected = FreshHeader();
       Expected.BackupLock = TBackupLockState::Stalled;
       return Expected;
     }},
    // The name is stored as the bytes the statement gave, whatever their character set.
    {"LockedWithNamedDifferenceFile",
     [](const TTempFolder& AFolder, const std::string& ADemo) {
       const std::string Delta = AFolder.File("\xC3\x84nderungen.delta");
       testsupport::BeginBackupWithDifferenceFile(ADemo, Delta);
       TDatabaseHeader Expected = FreshHeader();
       Expected.BackupLock = TBackupLockState::Stalled;
       Expected.DifferenceFile = Delta;
       return Expected;
     }},
    {"MergeInterrupted",
     [](const TTempFolder&, const std::string& ADemo) {
       static_cast<void>(testsupport::LockForPhysicalBackup(ADemo));
       testsupport::ExecuteSql(ADemo, "UPDATE SYS_VAR SET V_INTEGER = V_INTEGER");
       testsupport::InterruptMerge(ADemo);
       TDatabaseHeader Expected = FreshHeader();
       Expected.BackupLock = TBackupLockState::Merge;
       return Expected;
     }},
    {"ShutDownMulti", [](const TTempFolder&, const std::string& ADemo) { return ShutDownIn(TShutdownMode::Multi, ADemo); }},
    {"ShutDownFull", [](const TTempFolder&, const std::string& ADemo) { return ShutDownIn(TShutdownMode::Full, ADemo); }},
    {"ShutDownSingle", [](const TTempFolder&, const std::string& ADemo) { return ShutDownIn(TShutdownMode::Single, ADemo); }},
    {"BackOnline",
     [](const TTempFolder&, const std::string& ADemo) {
       testsupport::ShutDown(ADemo, TShutdownMode::Full);
       return ShutDownIn(TShutdownMode::Online, ADemo);
     }},
};

class DatabaseVariantTest : public testing::TestWithParam<TVariant> {};

TEST_P(DatabaseVariantTest, ReadsTheStateTheEnginesToolsLeft) {
  const TTempFolder Folder;
  const std::string Demo = testsupport::MakeDemoDatabase(Folder);
  const TDatabaseHeader Expected = GetParam().Make(Folder, Demo);
  EXPECT_EQ(db::ParseDatabaseHeader(HeaderBytes(Demo)), Expected);
}

INSTANTIATE_TEST_SUITE_P(States, DatabaseVariantTest, testing::ValuesIn(Variants),
                         [](const testing::TestParamInfo<TVariant>& AInfo) { return AInfo.param.Name; });

// Each file of a database names the next one; only the first is a database of its own.
TEST(MultiFileDatabaseTest, TheFirstFileNamesTheSecondWhichIsNoDatabaseOfItsOwn) {
  const TTempFolder Folder;
  const std::string Demo = testsupport::MakeDemoDatabase(Folder);
  const std::string Secondary = Folder.File("demo.fdb2");
  testsupport::AddSecondaryFile(Demo, Secondary, 400);

  TDatabaseHeader Expected = FreshHeader();
  Expected.ContinuationFiles = {Secondary};
  EXPECT_EQ(db::ParseDatabaseHeader(HeaderBytes(Demo)), Expected);

  const std::optional<TDatabaseHeader> Second = db::ParseDatabaseHeader(HeaderBytes(Secondary));
  ASSERT_TRUE(Second.has_value());
  EXPECT_EQ(Second->FileSequence, 1);
  EXPECT_EQ(Second->PageSize, DemoPageSize);
  EXPECT_EQ(Second->Ods.Major, testsupport::EngineOds().Major);
  EXPECT_TRUE(Second->ContinuationFiles.empty());
}

// Copies with another engine's structure stand for that engine's files only if this engine
// refuses them as it refuses those; the rest of the page keeps the layout of this engine's own.
TEST(OtherStructureTest, ReadsTheStructureOfCopiesTheEngineRefuses) {
  const TTempFolder Folder;
  const std::string Bytes = testsupport::ReadFileBytes(testsupport::MakeDemoDatabase(Folder));
  for (const db::TOdsVersion Ods :
       {db::TOdsVersion{11, 2}, db::TOdsVersion{12, 0}, db::TOdsVersion{13, 0}, db::TOdsVersion{13, 1}}) {
    if (db::EngineOpens(testsupport::EngineRelease(), Ods)) {
      continue;
    }
    SCOPED_TRACE(std::to_string(Ods.Major) + "." + std::to_string(Ods.Minor));
    const std::string Copy = Folder.File("ods" + std::to_string(Ods.Major) + std::to_string(Ods.Minor) + ".fdb");
    testsupport::WriteFileBytes(Copy, testsupport::WithOdsVersion(Bytes, Ods.Major, Ods.Minor));

    db::TIBDatabase Database(testsupport::ClientLibrary());
    Database.SetDatabaseName(Copy);
    Database.Params().push_back("user_name=SYSDBA");
    const testsupport::TCaughtError Error = testsupport::CatchError([&] { Database.Open(); });
    EXPECT_EQ(Error.ClassName, "EIBInterBaseError");
    EXPECT_NE(Error.Message.find("unsupported on-disk structure"), std::string::npos) << Error.Message;

    TDatabaseHeader Expected = FreshHeader();
    Expected.Ods = Ods;
    EXPECT_EQ(db::ParseDatabaseHeader(HeaderBytes(Copy)), Expected);
  }
}

// Firebird 2 and 4 keep their entries elsewhere than Firebird 3 (and 2 numbers them otherwise);
// no engine here writes those files, so their pages are made from a real one by the public
// structure definitions.
TEST(OtherStructureTest, ReadsEntriesWhereThatStructureKeepsThem) {
  const TTempFolder Folder;
  const std::string Page = HeaderBytes(testsupport::MakeDemoDatabase(Folder)).substr(0, DemoPageSize);
  const struct {
    db::TOdsVersion Ods;
    std::size_t EntriesAt;
    std::string Entries;  // a secondary file, a difference file, an entry of another type
  } Cases[] = {
      {{11, 2}, 96, std::string("\x03\x05old.2\x04\x04\x90\x01\x00\x00\x0C\x07o.delta\x06\x01x\x00", 26)},
      {{13, 1}, 128, std::string("\x0A\x02gg\x02\x05old.2\x06\x07o.delta\x0C\x01x\x00", 24)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Ods.Major);
    const std::string Copy =
        testsupport::WithOdsVersion(Page, Case.Ods.Major, Case.Ods.Minor).replace(Case.EntriesAt, Case.Entries.size(), Case.Entries);
    TDatabaseHeader Expected = FreshHeader();
    Expected.Ods = Case.Ods;
    Expected.ContinuationFiles = {"old.2"};
    Expected.DifferenceFile = "o.delta";
    EXPECT_EQ(db::ParseDatabaseHeader(Copy), Expected);
  }
}

TEST(NotADatabaseTest, FilesThatAreNoDatabaseHaveNoHeader) {
  const TTempFolder Folder;
  const std::string Demo = testsupport::MakeDemoDatabase(Folder);
  using testsupport::TNotADatabase;
  for (const TNotADatabase Kind : {TNotADatabase::Empty, TNotADatabase::Text, TNotADatabase::CutHeader,
                                   TNotADatabase::WithoutHeaderPage}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    const std::string File = Folder.File("not-a-database");
    testsupport::MakeNonDatabaseFile(File, Kind, Demo);
    EXPECT_EQ(db::ParseDatabaseHeader(HeaderBytes(File)), std::nullopt);
  }
}

// Sweep-interval entries (type 4) that fill exactly the bytes from AFrom to ATo.
std::string EntriesFilling(std::size_t AFrom, std::size_t ATo) {
  constexpr std::size_t LongestEntry = 2 + 255;
  std::string Entries;
  for (std::size_t Left = ATo - AFrom; Left > 0;) {
    std::size_t Size = std::min(Left, LongestEntry);
    if (Left - Size == 1) --Size;  // an entry takes at least its type and length
    Entries += '\x04';
    Entries += static_cast<char>(Size - 2);
    Entries.append(Size - 2, 'x');
    Left -= Size;
  }
  return Entries;
}

// A real header page with one thing broken, as damage or another kind of file would break it.
TEST(DamagedHeaderTest, RefusesWhatNoEngineWrites) {
  const TTempFolder Folder;
  const std::string Page = HeaderBytes(testsupport::MakeDemoDatabase(Folder)).substr(0, DemoPageSize);
  ASSERT_TRUE(db::ParseDatabaseHeader(Page).has_value());
  const auto With = [&](std::size_t AOffset, std::string_view ABytes) {
    return std::string(Page).replace(AOffset, ABytes.size(), ABytes);
  };
  // Where the engine's structure begins them: 132 in Firebird 3's, 128 from Firebird 4's on.
  const std::size_t Entries = testsupport::EngineOds().Major == 12 ? 132 : 128;
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"nothing", ""},
      {"the page type alone", "\x01"},
      {"the fixed fields but not the page", Page.substr(0, 200)},
      {"the page less its last byte", Page.substr(0, DemoPageSize - 1)},
      {"another page type", With(0, "\x05")},
      {"page size 0", With(16, std::string(2, '\0'))},
      {"page size 512", With(16, std::string("\x00\x02", 2))},
      {"page size 3000", With(16, "\xB8\x0B")},
      {"page size 65535", With(16, "\xFF\xFF")},
      {"a page size beyond the bytes given", With(16, std::string("\x00\x40", 2))},
      {"no Firebird flag (InterBase)", With(18, std::string("\x0C\x00", 2))},
      {"a structure before Firebird", With(18, "\x09\x80")},
      {"a structure far beyond any release", With(18, "\x88\x93")},
      {"both backup states", With(42, "\x12\x0C")},
      {"entries up to the page's end without an end entry",
       With(Entries, EntriesFilling(Entries, DemoPageSize))},
      {"an entry longer than the rest of the page",
       With(Entries, EntriesFilling(Entries, DemoPageSize - 4) + "\x06\x05")},
      {"an entry's type as the page's last byte",
       With(Entries, EntriesFilling(Entries, DemoPageSize - 1) + "\x06")},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(db::ParseDatabaseHeader(Case.Bytes), std::nullopt) << Case.What;
  }
  // The same entries closed in time are read.
  EXPECT_TRUE(db::ParseDatabaseHeader(With(Entries, EntriesFilling(Entries, DemoPageSize - 1) + '\0')).has_value());
}

TEST(DamagedHeaderTest, ReadsOnlyTheHeaderPageOfWhatIsGiven) {
  const TTempFolder Folder;
  const std::string Bytes = HeaderBytes(testsupport::MakeDemoDatabase(Folder));
  ASSERT_GT(Bytes.size(), DemoPageSize);
  // The next page begins with bytes that would read as entries if the reader went on.
  EXPECT_EQ(db::ParseDatabaseHeader(Bytes), db::ParseDatabaseHeader(Bytes.substr(0, DemoPageSize)));
  EXPECT_EQ(db::ParseDatabaseHeader(Bytes), FreshHeader());
}

// A structure whose header is laid out anew is still a database: the caller can say which engine
// it needs instead of calling it no database.
TEST(DamagedHeaderTest, ANewerStructureGivesOnlyPageSizeAndMajor) {
  const TTempFolder Folder;
  std::string Page = HeaderBytes(testsupport::MakeDemoDatabase(Folder)).substr(0, DemoPageSize);
  Page[18] = '\x0E';
  Page[42] = '\x0C';  // both backup bits: meaningless in the new layout, refused in the old
  TDatabaseHeader Expected;
  Expected.PageSize = DemoPageSize;
  Expected.Ods = {14, 0};
  EXPECT_EQ(db::ParseDatabaseHeader(Page), Expected);
}

TEST(OdsReleaseTest, NamesReleasesAndTellsWhichEngineOpensWhat) {
  using db::TOdsVersion;
  const struct {
    TOdsVersion Ods;
    const char* Release;
    std::vector<int> OpenedBy;
  } Cases[] = {
      {{10, 1}, "", {2}},        {{11, 0}, "2.x", {2}},  {{11, 2}, "2.x", {2}},
      {{11, 3}, "2.x", {}},      {{12, 0}, "3", {3}},    {{12, 1}, "3", {}},
      {{13, 0}, "4", {4, 5}},    {{13, 1}, "5", {5}},    {{13, 2}, "", {}},
      {{14, 0}, "", {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Ods.Major) + "." + std::to_string(Case.Ods.Minor));
    EXPECT_EQ(db::FirebirdReleaseWriting(Case.Ods), Case.Release);
    for (int Engine = 1; Engine <= 6; ++Engine) {
      const bool Listed = std::find(Case.OpenedBy.begin(), Case.OpenedBy.end(), Engine) != Case.OpenedBy.end();
      EXPECT_EQ(db::EngineOpens(Engine, Case.Ods), Listed) << "engine " << Engine;
    }
  }
  for (int Engine = 2; Engine <= 5; ++Engine) {
    const std::optional<TOdsVersion> Written = db::OdsWrittenBy(Engine);
    ASSERT_TRUE(Written.has_value()) << Engine;
    EXPECT_TRUE(db::EngineOpens(Engine, *Written)) << Engine;
  }
  EXPECT_EQ(db::OdsWrittenBy(3), (TOdsVersion{12, 0}));
  EXPECT_EQ(db::OdsWrittenBy(5), (TOdsVersion{13, 1}));
  EXPECT_EQ(db::OdsWrittenBy(1), std::nullopt);
  EXPECT_EQ(db::OdsWrittenBy(6), std::nullopt);
}

}  // namespace
}  // namespace dbtest
