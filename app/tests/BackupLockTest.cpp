// While the backup is being copied, no other program may take or change the database: a change
// in the middle of the copy would leave a backup that is no state the database was ever in.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/UpdateRunFixture.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/TempFolder.h"

extern char** environ;

namespace app {
namespace {

using namespace testing;

// What flock(1) exits with when the lock is taken, apart from its codes for other failures.
constexpr int LockTakenExit = 75;

// A copy that stops at its first progress report until the test lets it go on, and keeps what
// the backup held the moment the copy was over (the run deletes it once the update is done).
class TCopyPausedInTheMiddle final : public testsupport::TForwardingFileOperations {
public:
  std::atomic<bool> Copying = false;
  std::atomic<bool> GoOn = false;
  std::string Backup;

  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    const platform::TFileResult Result =
        TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, [&](std::uint64_t ACopied, std::uint64_t ATotal) {
          Copying = true;
          while (!GoOn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          AProgress(ACopied, ATotal);
        });
    if (Result.Succeeded()) {
      Backup = ReadBytes(ATo);
    }
    return Result;
  }
};

// Lets a paused copy go on however the test ends, so that the run's thread never waits forever.
class TCopyRelease {
public:
  explicit TCopyRelease(TCopyPausedInTheMiddle& AFiles) : FFiles(AFiles) {}
  ~TCopyRelease() { FFiles.GoOn = true; }
  TCopyRelease(const TCopyRelease&) = delete;
  TCopyRelease& operator=(const TCopyRelease&) = delete;

private:
  TCopyPausedInTheMiddle& FFiles;
};

// Runs a program found on the PATH with its input from AInput and its output and errors to
// AOutput; its wait status, or -1 when it could not start.
int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput, const std::string& AOutput) {
  std::vector<char*> Arguments;
  for (const std::string& Argument : AArguments) {
    Arguments.push_back(const_cast<char*>(Argument.c_str()));
  }
  Arguments.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addopen(&Actions, 0, AInput.c_str(), O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, 1, AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  pid_t Child = 0;
  const int Spawned = ::posix_spawnp(&Child, Arguments[0], &Actions, nullptr, Arguments.data(), environ);
  ::posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0) {
    return -1;
  }
  int Status = 0;
  if (::waitpid(Child, &Status, 0) != Child) {
    return -1;
  }
  return Status;
}

int ExitCodeOf(int AStatus) { return AStatus >= 0 && WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : -1; }

class BackupLock : public UpdateRun {
protected:
  // Starts the run on AFile; returns once it has started.
  void StartRun(const std::string& AFile) {
    StartWizard();
    FScreen.DialogAnswers = {AFile};
    FScreen.BoxAnswers = {TModalResult::Yes};
    FWizard->Next_ButtonClick();
    FWizard->SelectDB_ButtonEditPropertiesButtonClick(0);
    FWizard->RunHandler([this] { FWizard->Next_ButtonClick(); });
    ASSERT_TRUE(FWizard->UpdateRunning());
  }

  // The exit code of flock(1) trying, without waiting, the lock an engine takes on AFile.
  int LockInAnotherProcess(const std::string& AFile) {
    const std::string Output = FTools.File("flock.out");
    return ExitCodeOf(RunProgram({"flock", "-n", "-E", std::to_string(LockTakenExit), AFile, "true"}, "/dev/null",
                                 Output));
  }

  // The exit code of the engine's command-line tool changing a row of AFile; AOutput gets what
  // it said.
  int ChangeInAnotherProcess(const std::string& AFile, std::string& AOutput) {
    const std::string Input = FTools.File("change.sql");
    const std::string Output = FTools.File("isql.out");
    std::ofstream(testsupport::PathOf(Input))
        << "UPDATE SYS_VAR SET V_STRING = 'changed elsewhere' WHERE S_PARAM = 'DBID';\nCOMMIT;\n";
    const int Status = RunProgram({"isql-fb", "-q", "-bail", "-user", "SYSDBA", AFile}, Input, Output);
    AOutput = ReadBytes(Output);
    return ExitCodeOf(Status);
  }

  const testsupport::TTempFolder FTools;  // the other programs' input and output, away from the database
};

TEST_F(BackupLock, NoOtherProgramTakesOrChangesTheDatabaseWhileItIsCopied) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  const auto Files = std::make_shared<TCopyPausedInTheMiddle>();
  FFileOperations = Files;
  {
    const TCopyRelease Release(*Files);
    StartRun(File);
    for (int Wait = 0; Wait < 60000 && !Files->Copying; ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Files->Copying);

    EXPECT_EQ(LockInAnotherProcess(File), LockTakenExit);
    std::string Said;
    EXPECT_NE(ChangeInAnotherProcess(File, Said), 0) << Said;
    EXPECT_NE(Said.find("\"lock\""), std::string::npos) << Said;
  }
  WaitForRun();

  EXPECT_TRUE(FWizard->UpdateComplete());
  EXPECT_TRUE(Files->Backup == Before) << "the backup is the database as it was before the run";
  // Once the run is over the same programs get through: what refused them was the run's lock.
  FWizard.reset();
  EXPECT_EQ(LockInAnotherProcess(File), 0);
  std::string Said;
  EXPECT_EQ(ChangeInAnotherProcess(File, Said), 0) << Said;
}

}  // namespace
}  // namespace app
