// The update run killed at its risky moments, on a database of a few hundred MB: a complete
// database always stands under its name, nothing half-written is left behind, and the next
// start of the wizard brings the old bytes back where the run had begun changing them.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "update/RunFiles.h"
#include "app/tests/CrashReport.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/Process.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace testing::messages;
using ::testing::Contains;
using ::testing::ElementsAreArray;

constexpr int BulkProjects = 25'000;  // about 4 kB of text each

// Rows of text the engine cannot squeeze, so that the file is as large as its data.
void GrowDatabase(const std::string& AFile) {
  testsupport::ExecuteSql(AFile, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                                     std::to_string(BulkProjects) +
                                     ") DO BEGIN INSERT INTO T_PROJECT (ID, S_NAME, S_DESCRIPTION) VALUES "
                                     "(GEN_ID(gen_t_project_id, 1), 'Bulk', LPAD('', 4000, "
                                     "UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END");
}

// The exit of the child that ran the update to APoint; what it said goes to AReport.
int RunChild(const std::string& ADatabase, const std::string& APoint, const std::string& AReport) {
  return testsupport::RunProgram({UPDATE_CRASH_CHILD, ADatabase, APoint}, "/dev/null", AReport);
}

// Where the child said it was when it killed itself; empty when it said nothing of it.
std::string ReachedPoint(const std::string& AReport) {
  const std::string Said = ReadBytes(AReport);
  const std::size_t Start = Said.rfind(SReachedPrefix);
  if (Start == std::string::npos) {
    return {};
  }
  const std::size_t From = Start + SReachedPrefix.size();
  const std::size_t End = Said.find('\n', From);
  return Said.substr(From, End == std::string::npos ? std::string::npos : End - From);
}


struct TKillCase {
  const char* Point;
  std::string Reached;  // what the child says of where it was; "copy": half copied or more
  bool OnUpdatedDatabase;  // the script then fails and the run restores the backup
  bool DatabaseChanged;    // the killed run had begun changing the database
  std::vector<std::string> FilesLeft;
  bool OfferedAtNextStart;
};

void PrintTo(const TKillCase& ACase, std::ostream* AStream) { *AStream << ACase.Point; }

const std::string SRecord = "demo.fdb.update-in-progress";

const std::string SReplace = "replace kvorn_201475_839.tmp -> demo.fdb";

const TKillCase KillCases[] = {
    {"copy", "copy", false, false, {"demo.fdb"}, false},
    // A complete backup without a record is like one the user kept.
    {"backup-named", "backup kvorn_201475_839.tmp named", false, false, {"demo.fdb", "kvorn_201475_839.tmp"}, false},
    {"block", "statement 1 of block 3", false, true, {"demo.fdb", SRecord, "kvorn_201475_839.tmp"}, true},
    // The good run's end: the update is in, but the record still says otherwise.
    {"record-removal-before", "delete " + SRecord + " before", false, true,
     {"demo.fdb", SRecord, "kvorn_201475_839.tmp"}, true},
    {"restore-before", SReplace + " before", true, true, {"demo.fdb", SRecord, "kvorn_201475_839.tmp"}, true},
    {"restore-after", SReplace + " done", true, false, {"demo.fdb", SRecord}, false},
    {"record-removal-after", "delete " + SRecord + " done", true, false, {"demo.fdb"}, false},
};

class Killed : public UpdateRun, public ::testing::WithParamInterface<TKillCase> {
protected:
  static void SetUpTestSuite() {
    FFixtures = std::make_unique<testsupport::TTempFolder>();
    const std::string Grown = testsupport::MakeDemoDatabase(*FFixtures, "grown.fdb");
    GrowDatabase(Grown);
    FGrownBytes = ReadBytes(Grown);
  }
  static void TearDownTestSuite() {
    FFixtures.reset();
    FGrownBytes.clear();
    FUpdatedBytes.clear();
  }

  // The grown database, or the grown database with the update already in it.
  std::string PlaceDatabase(bool AUpdated) {
    const std::string File = FFolder.File("demo.fdb");
    if (AUpdated && FUpdatedBytes.empty()) {
      testsupport::WriteFileBytes(File, FGrownBytes);
      RunUpdate(File, {TModalResult::Yes});
      EXPECT_TRUE(FWizard->UpdateComplete());
      FWizard.reset();
      FUpdatedBytes = ReadBytes(File);
    }
    testsupport::WriteFileBytes(File, AUpdated ? FUpdatedBytes : FGrownBytes);
    return File;
  }

  static std::unique_ptr<testsupport::TTempFolder> FFixtures;
  static std::string FGrownBytes;
  static std::string FUpdatedBytes;
};

std::unique_ptr<testsupport::TTempFolder> Killed::FFixtures;
std::string Killed::FGrownBytes;
std::string Killed::FUpdatedBytes;

TEST_P(Killed, DatabaseStandsUnderItsNameAndTheNextStartRestoresIt) {
  const TKillCase& Case = GetParam();
  // The child kills itself in block 3 of the update 1.2.1, and it is that update which fails
  // on a database it has already updated.
  if ((std::string(Case.Point) == "block" || Case.OnUpdatedDatabase) && !testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  const std::string File = PlaceDatabase(Case.OnUpdatedDatabase);
  const std::string Before = ReadBytes(File);
  ASSERT_GT(Before.size(), std::size_t{100} << 20);

  const std::string Report = FFixtures->File(std::string(Case.Point) + ".said");
  const int Status = RunChild(File, Case.Point, Report);
  ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status << ": " << ReadBytes(Report);
  const std::string Reached = ReachedPoint(Report);
  if (Case.Reached == "copy") {
    std::uint64_t Copied = 0;
    std::uint64_t Total = 0;
    ASSERT_EQ(std::sscanf(Reached.c_str(), "copy %" SCNu64 " of %" SCNu64, &Copied, &Total), 2) << Reached;
    EXPECT_EQ(Total, Before.size());
    EXPECT_TRUE(Copied >= Total / 2 && Copied < Total) << Reached;
  } else if (Case.Reached == "statement 1 of block 3") {
    EXPECT_EQ(Reached, "statement 1 of " + testsupport::ScriptOnOneLine(testsupport::PackageScriptBlocks().at(3)));
  } else {
    EXPECT_EQ(Reached, Case.Reached);
  }

  auto Expected = Case.FilesLeft;
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(FilesIn(FFolder.Path()), Expected) << "nothing half-written is left";
  EXPECT_EQ(HoldsBytes(File, Before), !Case.DatabaseChanged);
  if (fs::exists(BackupPath())) {
    EXPECT_TRUE(HoldsBytes(BackupPath(), Before));
  }

  StartWizard();
  FScreen.DialogAnswers = {File};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  const bool Asked = std::any_of(FScreen.Boxes.begin(), FScreen.Boxes.end(),
                                 [](const TMessageBox& ABox) { return ABox.Icon == TMessageIcon::Question; });
  EXPECT_EQ(Asked, Case.OfferedAtNextStart);
  EXPECT_TRUE(HoldsBytes(File, Before)) << "the old bytes, byte for byte";
  EXPECT_FALSE(fs::exists(update::RunRecordFile(File)));
  EXPECT_THAT(ProjectColumns(File), Contains("S_DESCRIPTION")) << "a database the engine opens";
}

INSTANTIATE_TEST_SUITE_P(AtEachPoint, Killed, ::testing::ValuesIn(KillCases), [](const auto& AInfo) {
  std::string Name = AInfo.param.Point;
  std::replace(Name.begin(), Name.end(), '-', '_');
  return Name;
});

}  // namespace
}  // namespace app
