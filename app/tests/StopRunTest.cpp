// The user stops a run: Cancel (or the close box) and Yes to the close question. Whatever the run
// was doing, the database comes back as it was, nothing else is left beside it, and the window
// closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "update/RunFiles.h"
#include "app/tests/FailingFileOperations.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/PausedCopy.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/DatabaseVariants.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/PackagedUpdate.h"

namespace app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace testing;
using namespace testing::messages;

const std::string SStopped = "Обновление базы данных прервано пользователем";

// A first block that changes the database, and a second whose one statement would run for
// minutes.
const std::string SLongScript = SChangeBlock + "--block--\r\n" + LongStatementBlock();

class StopRun : public UpdateRun {
protected:
  // Cancel pressed, and AAnswer to the close question.
  void PressCancel(TModalResult AAnswer) {
    FScreen.BoxAnswers.push_back(AAnswer);
    FWizard->Cancel_ButtonClick();
    bool CanClose = true;
    FWizard->FormCloseQuery(CanClose);  // what the window does on the request to close
    EXPECT_FALSE(CanClose) << "not before the run is over";
  }

  // On the run's thread: the window's thread presses Cancel and says Yes, and the run goes on
  // once it has.
  void PressCancelFromTheRun() {
    std::atomic<bool> Asked = false;
    FScreen.RunOnWindowThread([&] {
      PressCancel(TModalResult::Yes);
      Asked = true;
    });
    while (!Asked) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // After a stop: the database as it was, alone in its folder, the log ending on the restore,
  // and the window closing.
  void ExpectGivenBack(const std::string& AFile, const std::string& ABefore) {
    EXPECT_TRUE(HoldsBytes(AFile, ABefore));
    EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
    EXPECT_FALSE(FWizard->UpdateComplete());
    EXPECT_EQ(FScreen.CloseRequests, 2) << "Cancel's own, then the window's once the run is over";
    bool CanClose = false;
    FWizard->FormCloseQuery(CanClose);
    EXPECT_TRUE(CanClose);
    EXPECT_EQ(FScreen.Boxes.size(), 1U) << "the close question only";
  }

  const TMemoryResources FLongPackage{EmbeddedDescriptor(), SLongScript};
};

TEST_F(StopRun, DuringTheCopyNoFileIsLeft) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  const auto Files = std::make_shared<TPausedCopy>();
  FFileOperations = Files;
  const TGoOnAtEnd GoOn(*Files);
  StartRun(File, {}, FLongPackage);
  ASSERT_TRUE(FWizard->UpdateRunning());
  ASSERT_TRUE(Files->WaitUntilPaused());
  PressCancel(TModalResult::Yes);
  Files->GoOn();
  WaitForRun();

  EXPECT_THAT(Messages(), ElementsAre(SStopped));
  EXPECT_FALSE(FScreen.ProgressVisible);
  ExpectGivenBack(File, Before);
}

TEST_F(StopRun, DuringALongStatementTheStatementIsCancelledAndTheBackupGoesBack) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  StartRun(File, {}, FLongPackage);
  ASSERT_TRUE(FWizard->UpdateRunning());
  ASSERT_TRUE(FScreen.RunTasksUntil([&] { return FScreen.Log.size() >= 5; }, std::chrono::milliseconds(20000)))
      << ::testing::PrintToString(FScreen.Log);  // block 1 has begun
  std::this_thread::sleep_for(std::chrono::milliseconds(300));                  // and its statement runs
  PressCancel(TModalResult::Yes);
  WaitForRun();

  EXPECT_THAT(Messages(), ElementsAre(SBackupCreated, "Подключение к базе данных " + File + "...", SConnected,
                                      "Выполнение блока обновления 0", "Выполнение блока обновления 1", SStopped,
                                      SRestored));
  ExpectGivenBack(File, Before);
}

// The stop comes after a statement went through and before the next starts: the next never runs.
TEST_F(StopRun, BetweenTwoStatementsTheNextDoesNotStart) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(File);
  const TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock + SChangeBlock + "--block--\r\n" + SChangeBlock);
  StartWizard(Package);
  int Statements = 0;
  FWizard->Run().Script().OnStatementExecuted = [&](update::TIBScript&) {
    if (++Statements == 1) {
      PressCancelFromTheRun();
    }
  };
  FScreen.DialogAnswers = {File};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  PressNextAndWait();

  EXPECT_EQ(Statements, 1);
  EXPECT_THAT(Messages(), ElementsAre(SBackupCreated, "Подключение к базе данных " + File + "...", SConnected,
                                      "Выполнение блока обновления 0", SStopped, SRestored));
  ExpectGivenBack(File, Before);
}

// No to the close question: the run goes on to its usual end.
TEST_F(StopRun, NoLetsTheRunFinish) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock + "--block--\r\n" + SChangeBlock);
  StartWizard(Package);
  FScreen.DialogAnswers = {File};
  FScreen.BoxAnswers = {TModalResult::No, TModalResult::Yes};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  bool Asked = false;
  FScreen.OnTask = [&] {
    if (!Asked && FScreen.Log.size() >= 4) {  // block 0 has begun
      Asked = true;
      bool CanClose = true;
      FWizard->Next_ButtonClick();  // nothing re-enters: no second run
      FWizard->FormCloseQuery(CanClose);
      EXPECT_FALSE(CanClose);
    }
  };
  PressNextAndWait();

  EXPECT_TRUE(Asked);
  EXPECT_TRUE(FWizard->UpdateComplete());
  EXPECT_THAT(Messages(), ElementsAre(SBackupCreated, "Подключение к базе данных " + File + "...", SConnected,
                                      "Выполнение блока обновления 0", "Выполнение блока обновления 1", SUpdateDone,
                                      SBackupDeleted));
  EXPECT_EQ(FScreen.CloseRequests, 0);
  EXPECT_EQ(testsupport::QueryColumn(File, "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'", "V_STRING"),
            std::vector<std::string>{"changed"});
}

// A box without an owner (the database cannot be opened) leaves the window usable: closing then
// stops the run once the box is answered, and the window closes without the backup question.
TEST_F(StopRun, ClosingDuringAnOwnerlessBoxStopsTheRunOnceItIsAnswered) {
  const std::string File = testsupport::MakeHeaderOnlyDatabase(FFolder, "demo.fdb");
  const std::string Before = ReadBytes(File);
  FScreen.OnBox = [&](const TMessageBox& ABox) {
    if (ABox.Owner == TMessageOwner::None) {
      PressCancel(TModalResult::Yes);
    }
  };
  RunUpdate(File, {});
  ASSERT_EQ(FScreen.Boxes.size(), 2U);
  EXPECT_EQ(FScreen.Boxes[0].Owner, TMessageOwner::None);
  EXPECT_EQ(FScreen.Boxes[1].Text, "Выйти из программы обновления?");
  EXPECT_THAT(Messages(), ElementsAre(SBackupCreated, "Подключение к базе данных " + File + "...", SStopped, SRestored));
  EXPECT_TRUE(HoldsBytes(File, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  EXPECT_EQ(FScreen.CloseRequests, 2);
}

// The real file operations, except that the backup cannot be put back: what a stopped run leaves
// in the database then stays there for the test to read, where the restore would hide it.
class TRestoreRefused final : public testsupport::TForwardingFileOperations {
public:
  platform::TFileResult ReplaceFile(const std::string& /*AFrom*/, const std::string& /*ATo*/) override {
    return {false, InjectedError};
  }
};

// Where the stop finds the block that inserted a row: in the long statement after it, which the
// stop cancels, or before that statement starts, which it then never does.
enum class TStopMoment { DuringTheNextStatement, BeforeTheNextStatement };

const char* NameOf(TStopMoment AMoment) {
  return AMoment == TStopMoment::DuringTheNextStatement ? "DuringTheNextStatement" : "BeforeTheNextStatement";
}
void PrintTo(TStopMoment AMoment, std::ostream* AStream) { *AStream << NameOf(AMoment); }

class StoppedBlock : public StopRun, public ::testing::WithParamInterface<TStopMoment> {};

TEST_P(StoppedBlock, LeavesNoneOfItsWorkEvenWhenTheBackupCannotGoBack) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  const TMemoryResources Package(
      EmbeddedDescriptor(),
      SChangeBlock + "--block--\r\n" +
          "INSERT INTO T_PROJECT (ID, S_NAME) VALUES (GEN_ID(gen_t_project_id, 1), 'stopped block');\r\n" +
          LongStatementBlock());
  FFileOperations = std::make_shared<TRestoreRefused>();
  StartWizard(Package);
  int Statements = 0;
  FWizard->Run().Script().OnStatementExecuted = [&](update::TIBScript&) {
    if (++Statements != 2) {
      return;  // block 0's; the second is the insert
    }
    if (GetParam() == TStopMoment::DuringTheNextStatement) {
      // The window's thread answers once the long statement has had time to start.
      FScreen.RunOnWindowThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PressCancel(TModalResult::Yes);
      });
      return;
    }
    PressCancelFromTheRun();
  };
  FScreen.DialogAnswers = {File};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  PressNextAndWait();

  // The long statement never went through (its SET TERM counts as one that did).
  EXPECT_EQ(Statements, GetParam() == TStopMoment::DuringTheNextStatement ? 3 : 2);
  EXPECT_THAT(Messages(), ElementsAre(SBackupCreated, "Подключение к базе данных " + File + "...", SConnected,
                                      "Выполнение блока обновления 0", "Выполнение блока обновления 1", SStopped,
                                      SAccessError + std::to_string(InjectedError), SBackupKept + BackupPath()));
  // The database as the run left it: block 0 committed, and nothing of the stopped block.
  EXPECT_EQ(testsupport::QueryColumn(File, "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'", "V_STRING"),
            std::vector<std::string>{"changed"});
  EXPECT_EQ(testsupport::QueryColumn(File, "SELECT S_NAME FROM T_PROJECT WHERE S_NAME = 'stopped block'", "S_NAME"),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedBlock,
                         ::testing::Values(TStopMoment::DuringTheNextStatement, TStopMoment::BeforeTheNextStatement),
                         [](const auto& AInfo) { return std::string(NameOf(AInfo.param)); });

}  // namespace
}  // namespace app
