// While the backup is being copied, no other program may take or change the database: a change
// in the middle of the copy would leave a backup that is no state the database was ever in. Nor
// while the backup is put back: a program that opened the database just before the rename would
// go on writing to a file that no longer has a name.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "update/RunFiles.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/PausedCopy.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace app {
namespace {

using namespace testing;

// What flock(1) exits with when the lock is taken, apart from its codes for other failures.
constexpr int LockTakenExit = 75;

int ExitCodeOf(int AStatus) { return AStatus >= 0 && WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : -1; }

class BackupLock : public UpdateRun {
protected:
  // The exit code of flock(1) trying, without waiting, the lock an engine takes on AFile.
  int LockInAnotherProcess(const std::string& AFile) {
    const std::string Output = FTools.File("flock.out");
    return ExitCodeOf(testsupport::RunProgram({"flock", "-n", "-E", std::to_string(LockTakenExit), AFile, "true"},
                                              "/dev/null", Output));
  }

  // The exit code of the engine's command-line tool changing a row of AFile; AOutput gets what
  // it said.
  int ChangeInAnotherProcess(const std::string& AFile, std::string& AOutput) {
    const std::string Input = FTools.File("change.sql");
    const std::string Output = FTools.File("isql.out");
    std::ofstream(testsupport::PathOf(Input))
        << "UPDATE SYS_VAR SET V_STRING = 'changed elsewhere' WHERE S_PARAM = 'DBID';\nCOMMIT;\n";
    const int Status =
        testsupport::RunProgram({"isql-fb", "-q", "-bail", "-user", "SYSDBA", AFile}, Input, Output);
    AOutput = ReadBytes(Output);
    return ExitCodeOf(Status);
  }

  const testsupport::TTempFolder FTools;  // the other programs' input and output, away from the database
};

TEST_F(BackupLock, NoOtherProgramTakesOrChangesTheDatabaseWhileItIsCopied) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  const auto Files = std::make_shared<TPausedCopy>();
  FFileOperations = Files;
  {
    const TGoOnAtEnd GoOn(*Files);
    StartRun(File);
    ASSERT_TRUE(FWizard->UpdateRunning());
    ASSERT_TRUE(Files->WaitUntilPaused());

    EXPECT_EQ(LockInAnotherProcess(File), LockTakenExit);
    std::string Said;
    EXPECT_NE(ChangeInAnotherProcess(File, Said), 0) << Said;
    EXPECT_NE(Said.find("\"lock\""), std::string::npos) << Said;
  }
  WaitForRun();

  EXPECT_TRUE(FWizard->UpdateComplete());
  EXPECT_TRUE(Files->Backup() == Before) << "the backup is the database as it was before the run";
  // Once the run is over the same programs get through: what refused them was the run's lock.
  FWizard.reset();
  EXPECT_EQ(LockInAnotherProcess(File), 0);
  std::string Said;
  EXPECT_EQ(ChangeInAnotherProcess(File, Said), 0) << Said;
}

// The real file operations, with a look from outside at the moment each replace renames.
class TWatchedReplace final : public testsupport::TForwardingFileOperations {
public:
  explicit TWatchedReplace(std::function<void(const std::string& ATo)> AOnRename) : FOnRename(std::move(AOnRename)) {}

  platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
    FOnRename(ATo);
    return TForwardingFileOperations::ReplaceFile(AFrom, ATo);
  }

private:
  std::function<void(const std::string&)> FOnRename;
};

// The two ways a backup goes back over the database.
enum class TRestore { AfterAFailedRun, OfAnInterruptedRun };

const char* NameOf(TRestore ARestore) {
  return ARestore == TRestore::AfterAFailedRun ? "AfterAFailedRun" : "OfAnInterruptedRun";
}
void PrintTo(TRestore ARestore, std::ostream* AStream) { *AStream << NameOf(ARestore); }

class RestoreLock : public BackupLock, public ::testing::WithParamInterface<TRestore> {};

TEST_P(RestoreLock, NoOtherProgramTakesTheDatabaseAtTheMomentOfTheRename) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  std::vector<int> Tries;
  FFileOperations = std::make_shared<TWatchedReplace>([&](const std::string& ATo) {
    Tries.push_back(LockInAnotherProcess(ATo));
  });
  if (GetParam() == TRestore::AfterAFailedRun) {
    const TMemoryResources Failing(EmbeddedDescriptor(),
                                   SChangeBlock + "--block--\r\nALTER TABLE T_NO_SUCH_TABLE ADD X INTEGER;\r\n");
    RunUpdate(File, {}, Failing);
    EXPECT_THAT(Messages(), ::testing::Contains(messages::SRestored));
  } else {
    testsupport::WriteFileBytes(BackupPath(), Before);
    testsupport::WriteFileBytes(update::RunRecordFile(File), update::FormatRunRecord(RunBackupName));
    testsupport::ExecuteSql(File, SChangeBlock);
    StartWizard();
    FScreen.DialogAnswers = {File};
    FScreen.BoxAnswers = {TModalResult::Yes};
    FWizard->Next_ButtonClick();
    FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  }

  EXPECT_EQ(Tries, std::vector<int>{LockTakenExit});
  EXPECT_TRUE(HoldsBytes(File, Before)) << "the backup is back";
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  FWizard.reset();
  EXPECT_EQ(LockInAnotherProcess(File), 0) << "what refused the other program was the restore's lock";
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoreLock,
                         ::testing::Values(TRestore::AfterAFailedRun, TRestore::OfAnInterruptedRun),
                         [](const auto& AInfo) { return std::string(NameOf(AInfo.param)); });

}  // namespace
}  // namespace app
