// What the chosen file is, found out before anything is made beside it: a file whose backup would
// not hold the whole database, or that is no database file at all, is refused with a line that
// says why; a database reached through a link is backed up and put back in its own folder.
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "update/DatabaseFileCheck.h"
#include "update/RunFiles.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/DatabaseVariants.h"
#include "testsupport/ForwardingFileOperations.h"
#ifdef _WIN32
#include "platform/win/WindowsApi.h"
#include "testsupport/win/LinuxSide.h"
#else
#include "testsupport/LoopMount.h"
#endif

namespace app {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace testing;
using namespace testing::messages;

const std::string SRealFile = "Выбранное имя указывает на файл базы данных ";
const std::string SStopped = "Обновление базы данных прервано пользователем";

// A first block that changes the database, and a second that runs for minutes.
const std::string SLongScript = SChangeBlock + "--block--\r\n" + LongStatementBlock();

// A run on a demo database copied into AFolder (ending in its separator), whose volume has less
// room than the database takes: refused before the copy's first byte, with both sizes.
class NoRoom : public UpdateRun {
protected:
  void RunInFolderWithoutRoom(const std::string& AFolder) {
    const std::string File = AFolder + "demo.fdb";
    testsupport::WriteFileBytes(File, ReadBytes(testsupport::MakeDemoDatabase(FFolder)));
    const std::string Before = ReadBytes(File);
    const auto Free = platform::FreeSpaceOf(AFolder);
    ASSERT_TRUE(Free && *Free < Before.size()) << "the fixture leaves less room than the database takes";

    RunUpdate(File);

    EXPECT_THAT(Messages(), ElementsAre("Ошибка: В папке базы данных недостаточно места для резервной копии: нужно " +
                                        update::FormatSize(Before.size(), update::TRounding::Up) + ", свободно " +
                                        update::FormatSize(*Free, update::TRounding::Down) +
                                        ". Освободите место на диске и повторите обновление"));
    EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NothingDone);
    EXPECT_TRUE(HoldsBytes(File, Before));
    EXPECT_EQ(platform::FileNamesIn(AFolder), std::vector<std::string>{"demo.fdb"});
  }
};

#ifndef _WIN32
enum class TLinkedEnd { ScriptFails, UserStops };

void PrintTo(TLinkedEnd AEnd, std::ostream* AStream) {
  *AStream << (AEnd == TLinkedEnd::ScriptFails ? "the script fails" : "the user stops the run");
}

class LinkedDatabase : public UpdateRun, public ::testing::WithParamInterface<TLinkedEnd> {};

// The link lives in one folder, the database in another: the backup and the record go beside
// the database, and putting the backup back replaces the database, not the link.
TEST_P(LinkedDatabase, IsPutBackInItsOwnFileAndTheLinkStays) {
  const testsupport::TTempFolder Real;
  const std::string File = testsupport::MakeDemoDatabase(Real);
  const std::string Link = FFolder.File("client.fdb");
  fs::create_symlink(File, Link);
  const std::string Before = ReadBytes(File);
  const bool Stops = GetParam() == TLinkedEnd::UserStops;
  const TMemoryResources Package(EmbeddedDescriptor(), Stops ? SLongScript : SFailingScript);

  StartRun(Link, {}, Package);
  if (Stops) {
    ASSERT_TRUE(FScreen.RunTasksUntil([&] { return FScreen.Log.size() >= 6; }, std::chrono::milliseconds(20000)))
        << ::testing::PrintToString(FScreen.Log);  // block 1 has begun
    EXPECT_TRUE(fs::exists(update::RunRecordFile(File))) << "the record is beside the database";
    FScreen.BoxAnswers.push_back(TModalResult::Yes);
    FWizard->Cancel_ButtonClick();
    bool CanClose = true;
    FWizard->FormCloseQuery(CanClose);
  }
  WaitForRun();

  const auto Lines = Messages();
  ASSERT_GE(Lines.size(), 3U);
  EXPECT_EQ(Lines[0], SRealFile + File) << "said once, before the backup";
  EXPECT_EQ(Lines[1], SBackupCreated);
  EXPECT_EQ(Lines[2], "Подключение к базе данных " + Link + "...") << "the chosen name, as the user knows it";
  EXPECT_EQ(Lines.back(), SRestored);
  EXPECT_EQ(Stops, std::find(Lines.begin(), Lines.end(), SStopped) != Lines.end());
  EXPECT_TRUE(fs::is_symlink(Link));
  EXPECT_EQ(fs::read_symlink(Link), File);
  EXPECT_TRUE(HoldsBytes(File, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"client.fdb"});
  EXPECT_EQ(FilesIn(Real.Path()), std::vector<std::string>{"demo.fdb"});
}

INSTANTIATE_TEST_SUITE_P(Ends, LinkedDatabase, ::testing::Values(TLinkedEnd::ScriptFails, TLinkedEnd::UserStops),
                         [](const auto& AInfo) {
                           return AInfo.param == TLinkedEnd::ScriptFails ? "ScriptFails" : "UserStops";
                         });

// Names that are no database file of one name: refused before anything is made, and nothing
// replaced. Each is made in the test's own folder.
struct TNotAFileCase {
  const char* Name;
  std::string (*Make)(const testsupport::TTempFolder& AFolder, const std::string& APath);
  const char* Line;
  bool NeedsRoot;
};

const TNotAFileCase NotAFileCases[] = {
    {"HardLinked",
     [](const testsupport::TTempFolder& AFolder, const std::string& APath) {
       fs::create_hard_link(testsupport::MakeDemoDatabase(AFolder, "other-name.fdb"), APath);
       return std::string();
     },
     "Ошибка: У файла базы данных несколько имён (жёстких ссылок: 2)", false},
    {"NamedPipe",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       return ::mkfifo(APath.c_str(), 0600) == 0 ? std::string() : "mkfifo failed";
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на именованный канал", false},
    {"DeviceNode",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       // A node of our own for the null device, in the test's folder.
       return ::mknod(APath.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0 ? std::string() : "mknod failed";
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на устройство", true},
    {"Folder",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       fs::create_directory(APath);
       return std::string();
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на папку", false},
};

void PrintTo(const TNotAFileCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class NotAFile : public UpdateRun, public ::testing::WithParamInterface<TNotAFileCase> {};

TEST_P(NotAFile, IsRefusedWithNothingMadeOrReplaced) {
  const TNotAFileCase& Case = GetParam();
  if (Case.NeedsRoot && ::geteuid() != 0) {
    GTEST_SKIP() << "only root makes device nodes";
  }
  const std::string File = FFolder.File("client.fdb");
  ASSERT_EQ(Case.Make(FFolder, File), "");
  const std::vector<std::string> Listing = FilesIn(FFolder.Path());
  struct stat Before {};
  ASSERT_EQ(::lstat(File.c_str(), &Before), 0);

  RunUpdate(File);

  EXPECT_THAT(Messages(), ElementsAre(StartsWith(Case.Line)));
  EXPECT_FALSE(FWizard->UpdateComplete());
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NothingDone);
  EXPECT_TRUE(FScreen.Boxes.empty());
  EXPECT_EQ(FilesIn(FFolder.Path()), Listing);
  struct stat After {};
  ASSERT_EQ(::lstat(File.c_str(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino) << "the same file stands under the name";
  EXPECT_EQ(After.st_mode, Before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFile, ::testing::ValuesIn(NotAFileCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// What the engine's own tools leave a database as, and files the engine does not open: each is
// refused before anything is made beside it, with its own line, and every file of the database
// keeps its bytes. The package's first block changes the database; should a run get as far as
// the second, the user stops it there, which a database whose changes live in other files would
// not survive.
struct TRefusedCase {
  const char* Name;
  // Makes the database in the folder: the file to choose, then its other files.
  std::vector<std::string> (*Make)(const testsupport::TTempFolder& AFolder);
  std::string Line;  // the log's one line; "%f" stands for the folder
};

std::vector<std::string> WithOds(const testsupport::TTempFolder& AFolder, std::uint16_t AMajor, std::uint16_t AMinor) {
  const testsupport::TTempFolder Scratch;
  const std::string File = AFolder.File("demo.fdb");
  testsupport::WriteFileBytes(File, testsupport::WithOdsVersion(ReadBytes(testsupport::MakeDemoDatabase(Scratch)),
                                                                AMajor, AMinor));
  return {File};
}

const std::string SOtherStructure = "Ошибка: База данных записана Firebird %w (структура ODS %o), а загруженная "
                                    "клиентская библиотека Firebird %e открывает базы данных со структурой ODS %s";

// The line for a database of structure AOds under the engine the tests run against.
std::string StructureLine(const std::string& AWriter, const std::string& AOds) {
  std::string Line = SOtherStructure;
  Line.replace(Line.find("%w"), 2, AWriter);
  Line.replace(Line.find("%o"), 2, AOds);
  Line.replace(Line.find("%e"), 2, std::to_string(testsupport::EngineRelease()));
  return Line.replace(Line.find("%s"), 2, db::OdsText(testsupport::EngineOds()));
}

const TRefusedCase RefusedCases[] = {
    {"LockedForPhysicalBackup",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       return std::vector<std::string>{File, testsupport::LockForPhysicalBackup(File)};
     },
     "Ошибка: База данных заблокирована для физического резервного копирования (состояние stalled): её "
     "изменения хранятся в разностном файле %fdemo.fdb.delta, которого резервная копия не содержит"},
    {"LockedWithANamedDifferenceFile",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       testsupport::BeginBackupWithDifferenceFile(File, AFolder.File("changes.delta"));
       return std::vector<std::string>{File, AFolder.File("changes.delta")};
     },
     "Ошибка: База данных заблокирована для физического резервного копирования (состояние stalled): её "
     "изменения хранятся в разностном файле %fchanges.delta,"},
    {"MergeCutShort",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       const std::string Delta = testsupport::LockForPhysicalBackup(File);
       testsupport::InterruptMerge(File);
       return std::vector<std::string>{File, Delta};
     },
     "Ошибка: База данных заблокирована для физического резервного копирования (состояние merge)"},
    {"InTwoFiles",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       testsupport::AddSecondaryFile(File, AFolder.File("demo.fd2"), 400);
       return std::vector<std::string>{File, AFolder.File("demo.fd2")};
     },
     "Ошибка: База данных продолжается в других файлах (%fdemo.fd2)"},
    {"SecondFileChosen",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       testsupport::AddSecondaryFile(File, AFolder.File("demo.fd2"), 400);
       return std::vector<std::string>{AFolder.File("demo.fd2"), File};
     },
     "Ошибка: Выбранный файл - продолжение многофайловой базы данных"},
    {"ShutDown",
     [](const testsupport::TTempFolder& AFolder) {
       const std::string File = testsupport::MakeDemoDatabase(AFolder);
       testsupport::ShutDown(File, db::TShutdownMode::Full);
       return std::vector<std::string>{File};
     },
     "Ошибка: База данных остановлена (shutdown full). Верните её в работу командой gfix -online"},
    {"WrittenByFirebird25", [](const testsupport::TTempFolder& AFolder) { return WithOds(AFolder, 11, 2); },
     StructureLine("2.x", "11.2")},
    {"WrittenByFirebird3", [](const testsupport::TTempFolder& AFolder) { return WithOds(AFolder, 12, 0); },
     StructureLine("3", "12.0")},
    {"WrittenByFirebird4", [](const testsupport::TTempFolder& AFolder) { return WithOds(AFolder, 13, 0); },
     StructureLine("4", "13.0")},
    {"WrittenByFirebird5", [](const testsupport::TTempFolder& AFolder) { return WithOds(AFolder, 13, 1); },
     StructureLine("5", "13.1")},
    {"TextFile",
     [](const testsupport::TTempFolder& AFolder) {
       const testsupport::TTempFolder Scratch;
       testsupport::MakeNonDatabaseFile(AFolder.File("demo.fdb"), testsupport::TNotADatabase::Text,
                                        testsupport::MakeDemoDatabase(Scratch));
       return std::vector<std::string>{AFolder.File("demo.fdb")};
     },
     "Ошибка: Выбранный файл не является базой данных Firebird"},
    {"DatabaseWithoutItsHeaderPage",
     [](const testsupport::TTempFolder& AFolder) {
       const testsupport::TTempFolder Scratch;
       testsupport::MakeNonDatabaseFile(AFolder.File("demo.fdb"), testsupport::TNotADatabase::WithoutHeaderPage,
                                        testsupport::MakeDemoDatabase(Scratch));
       return std::vector<std::string>{AFolder.File("demo.fdb")};
     },
     "Ошибка: Выбранный файл не является базой данных Firebird"},
};

void PrintTo(const TRefusedCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class RefusedDatabase : public UpdateRun, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedDatabase, IsRefusedBeforeAnythingIsMadeAndKeepsEveryByte) {
  const TRefusedCase& Case = GetParam();
  if (Case.Line.find(" (структура ODS " + db::OdsText(testsupport::EngineOds()) + ")") != std::string::npos) {
    GTEST_SKIP() << "the engine the tests run against opens this structure";
  }
  const std::vector<std::string> Files = Case.Make(FFolder);
  std::vector<std::string> Before;
  for (const std::string& File : Files) {
    Before.push_back(ReadBytes(File));
  }
  const std::vector<std::string> Listing = FilesIn(FFolder.Path());
  std::string Line = Case.Line;
  while (Line.find("%f") != std::string::npos) {
    Line.replace(Line.find("%f"), 2, testsupport::Utf8Of(FFolder.Path() / ""));
  }
  const TMemoryResources Package(EmbeddedDescriptor(), SLongScript);
  StartWizard(Package);
  FScreen.OnTask = [this, Stopped = false]() mutable {
    if (!Stopped && FScreen.Log.size() >= 5) {  // block 1 has begun
      Stopped = true;
      FScreen.BoxAnswers.push_back(TModalResult::Yes);
      FWizard->Cancel_ButtonClick();
      bool CanClose = true;
      FWizard->FormCloseQuery(CanClose);
    }
  };
  FScreen.DialogAnswers = {Files.front()};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  PressNextAndWait();
  FScreen.OnTask = nullptr;

  EXPECT_THAT(Messages(), ElementsAre(StartsWith(Line)));
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NothingDone);
  EXPECT_EQ(FilesIn(FFolder.Path()), Listing) << "nothing made beside the database";
  for (std::size_t Index = 0; Index < Files.size(); ++Index) {
    EXPECT_TRUE(HoldsBytes(Files[Index], Before[Index])) << Files[Index];
  }
  // Through the engine, which reads a locked database's changes from its difference file.
  if (std::string(Case.Name).starts_with("Locked")) {
    EXPECT_THAT(testsupport::QueryColumn(Files.front(), "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'",
                                         "V_STRING"),
                ::testing::Not(Contains("changed")))
        << "the first block's change is in the database";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedDatabase, ::testing::ValuesIn(RefusedCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Which configured providers may open a structure the client's own engine does not: any but that
// engine and those that reach a server, whatever their letter case and order.
TEST(OtherEnginesTest, AreTheProvidersBesidesTheOwnEngineAndTheServersOnes) {
  const struct {
    std::vector<std::string> Providers;
    int Release;
    std::vector<std::string> Others;
  } Cases[] = {
      {{"Remote", "Engine12", "Loopback"}, 3, {}},
      {{"Remote", "Engine13", "Loopback"}, 4, {}},
      {{"Remote", "Engine13", "Loopback"}, 5, {}},
      {{"Remote", "Engine13", "Engine12", "Loopback"}, 4, {"Engine12"}},
      {{"engine12", "ENGINE13"}, 4, {"engine12"}},
      {{"Engine13", "Remote"}, 3, {"Engine13"}},
      {{"Remote", "Loopback"}, 4, {}},
      {{}, 4, {}},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(update::OtherEngines(Case.Providers, Case.Release), Case.Others) << ::testing::PrintToString(Case.Providers);
  }
}

// A folder whose volume cannot hold the copy: a tmpfs, which clones nothing, so that the copy must
// find the room.
TEST_F(NoRoom, AFolderWithoutRoomForTheCopyIsRefused) {
  const testsupport::TLoopMount Volume({}, 3);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.WhyNot();
  }
  RunInFolderWithoutRoom(Volume.Path() + "/");
}

// The backup of an interrupted run goes back only over a database that is one file: over one
// locked for a physical backup since, it would leave the difference file's changes standing.
TEST_F(UpdateRun, AnInterruptedRunsBackupDoesNotGoBackOverALockedDatabase) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Backup = "kvorn_20261211_93015.tmp";
  testsupport::WriteFileBytes(FFolder.File(Backup), ReadBytes(File));
  testsupport::WriteFileBytes(update::RunRecordFile(File), update::FormatRunRecord(Backup));
  const std::string Delta = testsupport::LockForPhysicalBackup(File);
  const std::string Locked = ReadBytes(File);

  StartWizard();
  FScreen.DialogAnswers = {File};
  FScreen.BoxAnswers = {TModalResult::Yes};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();

  ASSERT_EQ(FScreen.Boxes.size(), 2U);
  EXPECT_EQ(FScreen.Boxes[1].Icon, TMessageIcon::Error);
  EXPECT_THAT(FScreen.Boxes[1].Text, StartsWith("Ошибка: База данных заблокирована для физического резервного "
                                                "копирования (состояние stalled)"));
  EXPECT_FALSE(FScreen.NextEnabled);
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::PendingRun);
  EXPECT_TRUE(HoldsBytes(File, Locked));
  EXPECT_EQ(FilesIn(FFolder.Path()),
            (std::vector<std::string>{"demo.fdb", "demo.fdb.delta", "demo.fdb.update-in-progress", Backup}));
}
#endif

#ifdef _WIN32
// The engine's tools do not run here: the states are set in the header's bytes of a demo
// database, for this system's reading of the file and its refusals.
struct THeaderBytesCase {
  const char* Name;
  std::string (*Bend)(const std::string& ABytes);
  const char* Line;
};

const THeaderBytesCase HeaderBytesCases[] = {
    {"LockedForPhysicalBackup", [](const std::string& ABytes) { return testsupport::WithHeaderFlags(ABytes, 0x400); },
     "Ошибка: База данных заблокирована для физического резервного копирования (состояние stalled)"},
    {"ShutDown", [](const std::string& ABytes) { return testsupport::WithHeaderFlags(ABytes, 0x1000); },
     "Ошибка: База данных остановлена (shutdown full)"},
    {"WrittenByFirebird5", [](const std::string& ABytes) { return testsupport::WithOdsVersion(ABytes, 13, 1); },
     "Ошибка: База данных записана Firebird 5 (структура ODS 13.1)"},
    {"TextFile", [](const std::string&) { return std::string("a few lines\r\nof text\r\n"); },
     "Ошибка: Выбранный файл не является базой данных Firebird"},
};

void PrintTo(const THeaderBytesCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class RefusedHeader : public UpdateRun, public ::testing::WithParamInterface<THeaderBytesCase> {};

TEST_P(RefusedHeader, IsRefusedBeforeAnythingIsMade) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Bent = GetParam().Bend(ReadBytes(File));
  testsupport::WriteFileBytes(File, Bent);

  RunUpdate(File);

  EXPECT_THAT(Messages(), ElementsAre(StartsWith(GetParam().Line)));
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NothingDone);
  EXPECT_TRUE(HoldsBytes(File, Bent));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}

INSTANTIATE_TEST_SUITE_P(Headers, RefusedHeader, ::testing::ValuesIn(HeaderBytesCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A folder whose volume cannot hold the copy, a tmpfs that the Linux side mounts under Wine.
TEST_F(NoRoom, AFolderWithoutRoomForTheCopyIsRefused) {
  const testsupport::TLinuxSide Linux;
  const testsupport::TTempFolder Mounts;
  const std::string Mounted = Mounts.File("small");
  const testsupport::TLinuxSmallVolume Volume(Linux, Mounted, std::uint64_t{3} << 20);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.Reason();
  }
  RunInFolderWithoutRoom(Mounted + "\\");
}
#endif

// The need and the room in the unit that keeps the number below 1024 (300 KB of room once read
// "0 МБ"): the need never said smaller than it is, the room never larger, and bytes declined as
// Russian declines them after a number.
TEST(NoRoomRefusalTest, SaysEachAmountInTheUnitThatShowsIt) {
  constexpr std::uint64_t KB = 1024;
  constexpr std::uint64_t MB = 1024 * KB;
  constexpr auto Down = update::TRounding::Down;
  constexpr auto Up = update::TRounding::Up;
  const struct {
    std::uint64_t Bytes;
    update::TRounding Rounding;
    const char* Text;
  } Cases[] = {
      {0, Down, "0 байт"},
      {1, Down, "1 байт"},
      {2, Up, "2 байта"},
      {12, Down, "12 байт"},
      {22, Down, "22 байта"},
      {114, Up, "114 байт"},
      {1023, Down, "1023 байта"},
      {KB, Up, "1 КБ"},
      {KB + 1, Down, "1 КБ"},
      {KB + 1, Up, "2 КБ"},
      {300 * KB + 500, Down, "300 КБ"},
      {MB - 1, Down, "1023 КБ"},
      {MB - KB - 1, Up, "1023 КБ"},
      {MB - 1, Up, "1 МБ"},
      {MB, Down, "1 МБ"},
      {3 * MB + 1, Down, "3 МБ"},
      {3 * MB + 1, Up, "4 МБ"},
      {5 * 1024 * MB, Down, "5120 МБ"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(update::FormatSize(Case.Bytes, Case.Rounding), Case.Text)
        << Case.Bytes << (Case.Rounding == Up ? " up" : " down");
  }
  EXPECT_EQ(update::NoRoomRefusal(3 * MB + 1, 300 * KB + 500),
            "Ошибка: В папке базы данных недостаточно места для резервной копии: нужно 4 МБ, свободно 300 КБ. "
            "Освободите место на диске и повторите обновление");
}

// The system's codes that a person can act on are said in words after the code; any other stays a
// bare number.
TEST(FileErrorMeaningTest, TheCommonCodesAreSaidInWords) {
  const std::string NoSuchFile = "Нет такого файла или папки";
  const std::string NoAccess = "Нет прав на доступ к файлу или папке";
  const std::string NoRoom = "На диске нет свободного места или исчерпана квота пользователя";
  const struct {
    const char* Name;
    int Code;
    std::optional<std::string> Meaning;
  } Cases[] = {
#ifdef _WIN32
      {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, NoSuchFile},
      {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, NoSuchFile},
      {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, NoAccess},
      {"ERROR_DISK_FULL", ERROR_DISK_FULL, NoRoom},
      {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL, NoRoom},
      {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, SHeldByAnother},
      {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, SHeldByAnother},
      {"ERROR_FILE_EXISTS", ERROR_FILE_EXISTS, std::nullopt},
      {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, std::nullopt},
#else
      {"ENOENT", ENOENT, NoSuchFile},
      {"ENOTDIR", ENOTDIR, NoSuchFile},
      {"EACCES", EACCES, NoAccess},
      {"EPERM", EPERM, NoAccess},
      {"ENOSPC", ENOSPC, NoRoom},
      {"EDQUOT", EDQUOT, NoRoom},
      {"EWOULDBLOCK", EWOULDBLOCK, SHeldByAnother},
      {"EBUSY", EBUSY, SHeldByAnother},
      {"ETXTBSY", ETXTBSY, SHeldByAnother},
      {"EIO", EIO, std::nullopt},
      {"EEXIST", EEXIST, std::nullopt},
#endif
      {"None", 0, std::nullopt},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(update::MeaningOfFileError(Case.Code), Case.Meaning) << Case.Name;
  }
}

// The backup a failed run needs has gone meanwhile: the log says it is missing, and never names
// it as the place of the old contents.
TEST_F(UpdateRun, ABackupGoneWhenTheRestoreNeedsItIsSaidToBeMissing) {
  class TVanishingBackup final : public testsupport::TForwardingFileOperations {
  public:
    platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
      (void)TForwardingFileOperations::DeleteFile(AFrom);
      return TForwardingFileOperations::ReplaceFile(AFrom, ATo);
    }
  };
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  FFileOperations = std::make_shared<TVanishingBackup>();
  const TMemoryResources Package(EmbeddedDescriptor(), SFailingScript);
  RunUpdate(File, {}, Package);

  const auto Lines = Messages();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "Ошибка: Резервная копия базы данных " + BackupPath() +
                              " не найдена, восстановить базу данных из неё невозможно");
  EXPECT_THAT(Lines, ::testing::Not(Contains(StartsWith(SBackupKept))));
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NotRestored);
}

}  // namespace
}  // namespace app
