// Every file operation of a run made to fail, before it acts and after it acted: whatever the
// outcome, the database's old contents survive under its name or in a backup that the log and
// the run's record name, and the next start of the wizard puts things right.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update/RunFiles.h"
#include "app/tests/FailingFileOperations.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/PackagedUpdate.h"

namespace app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using testing::TFailingFileOperations;
using testing::TFailWhen;
using testing::UpdateRun;
using namespace testing;
using namespace testing::messages;

enum class TScenario {
  GoodRun,    // the packaged update on a demo database; the backup deleted at the end
  FailedRun,  // the packaged update once more: the script fails and the backup goes back
};
enum class TDatabaseAfter { OldBytes, Updated, Changed };
// At the next start: the bytes from before the run, or whatever the run left.
enum class TDatabaseNext { OldBytes, AsLeft };
// The boxes the next start may show, each with its one text and icon.
enum class TBox { AskRestore, Restored, BackupMissing, AccessError };

// A call of the next start's recovery made to fail; Call 0 fails none.
struct TRecoveryFault {
  int Call = 0;
  const char* Operation = "";
  TFailWhen When = TFailWhen::Before;
};

struct TFaultCase {
  TScenario Scenario;
  int Call;
  const char* Operation;  // which call that is, for the reader
  TFailWhen When;
  bool Complete;
  TDatabaseAfter Database;
  bool BackupLeft;  // with the database's bytes from before the run
  bool RecordLeft;
  bool FaultLogged;
  // The next start, with the user saying Yes to whatever it asks.
  TRecoveryFault NextFault;
  std::vector<TBox> NextBoxes;
  TDatabaseNext NextDatabase;
  bool NextBackupLeft;  // with the database's bytes from before the run
  std::vector<std::string> NextFiles;
};

std::string CaseName(const TFaultCase& ACase) {
  std::string Name = std::string(ACase.Scenario == TScenario::GoodRun ? "GoodRun" : "FailedRun") + "Call" +
                     std::to_string(ACase.Call) + ACase.Operation +
                     (ACase.When == TFailWhen::Before ? "Before" : "After");
  if (ACase.NextFault.Call != 0) {
    Name += std::string("ThenRecoveryCall") + std::to_string(ACase.NextFault.Call) + ACase.NextFault.Operation +
            (ACase.NextFault.When == TFailWhen::Before ? "Before" : "After");
  }
  return Name;
}

void PrintTo(const TFaultCase& ACase, std::ostream* AStream) { *AStream << CaseName(ACase); }

constexpr auto Good = TScenario::GoodRun;
constexpr auto Failed = TScenario::FailedRun;
constexpr auto Before = TFailWhen::Before;
constexpr auto After = TFailWhen::After;
constexpr auto Old = TDatabaseAfter::OldBytes;
constexpr auto Updated = TDatabaseAfter::Updated;
constexpr auto Changed = TDatabaseAfter::Changed;
constexpr auto OldNext = TDatabaseNext::OldBytes;
constexpr auto AsLeft = TDatabaseNext::AsLeft;
constexpr TRecoveryFault NoFault{};
constexpr auto Ask = TBox::AskRestore;
constexpr auto Restored = TBox::Restored;
constexpr auto Missing = TBox::BackupMissing;
constexpr auto AccessError = TBox::AccessError;
const std::string Db = "demo.fdb";
const std::string Record = "demo.fdb.update-in-progress";
const std::string& Backup = RunBackupName;

// The looks (what the chosen name stands for, the run's record, the folder's files, the
// database's header, the drive, the owner) count as calls too: a look that fails acts
// on nothing, and only its turn is taken.
const std::vector<std::string> GoodRunCalls = {
    "InspectFile", "ReadFileStart", "FileNamesIn", "InspectFile", "LockExclusive", "ReadFileStart",
    "ReadFileStart", "CopyFileNoReplace", "WriteFileReplacing", "LockAdvisory", "GetDriveKind",
    "InspectFile", "FlushFile", "DeleteFile", "DeleteFile"};
const std::vector<std::string> FailedRunCalls = {
    "InspectFile", "ReadFileStart", "FileNamesIn", "InspectFile", "LockExclusive", "ReadFileStart",
    "ReadFileStart", "CopyFileNoReplace", "WriteFileReplacing", "LockAdvisory", "GetDriveKind",
    "InspectFile", "LockExclusive", "FileOwnerName", "ReplaceFile", "FileOwnerName", "DeleteFile"};
// The next start's putting back of the backup that a record names (the replace is the held one).
const std::vector<std::string> RecoveryCalls = {"InspectFile",   "ReadFileStart", "LockExclusive", "LockAdvisory",
                                                "ReadFileStart", "InspectFile",   "ReadFileStart", "FileOwnerName",
                                                "ReplaceFile",   "DeleteFile",    "FileOwnerName", "FileNamesIn"};

const TFaultCase FaultCases[] = {
    // scenario, call, operation, when: complete, database, backup left, record left, fault logged;
    // next start: recovery fault, boxes, database, backup left, files
    // A record that cannot be read may name the old contents: the choice keeps the run from
    // starting, and the run reads the record again for itself before it makes anything.
    {Good, 2, "ReadRecordOnChoice", Before, true, Updated, false, false, false,  //
     NoFault, {}, AsLeft, false, {Db}},
    // Leftovers that cannot be listed stay; the run goes on.
    {Good, 3, "ListFolder", Before, true, Updated, false, false, false,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 5, "Lock", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 5, "Lock", After, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 6, "ReadRecord", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // The database's header cannot be read: refused before anything is made.
    {Good, 7, "ReadHeader", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 8, "CopyToBackup", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // A backup that no record names is the user's, learnt from the log: the next start leaves it.
    {Good, 8, "CopyToBackup", After, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Good, 9, "WriteRecord", Before, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Good, 9, "WriteRecord", After, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    // A record that the run cannot hold could be taken for an interrupted run's: none is left.
    {Good, 10, "HoldRecord", Before, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Good, 10, "HoldRecord", After, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    // A drive that cannot be told to be writable, or a database that cannot be looked at, is
    // refused before the engine attaches: nothing ran, the record goes and the backup is offered
    // for deletion as after any run that changed nothing.
    {Good, 11, "LookAtTheDrive", Before, true, Old, false, false, false,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 12, "LookBeforeAttach", Before, true, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // An update that may not be on disk is no update: the backup goes back.
    {Good, 13, "FlushDatabase", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Good, 13, "FlushDatabase", After, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // The updated database is complete; the record of a deleted backup is only cleared away.
    {Good, 14, "DeleteRecord", Before, true, Updated, false, true, true,  //
     NoFault, {Missing}, AsLeft, false, {Db}},
    {Good, 14, "DeleteRecord", After, true, Updated, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // A backup that could not be deleted is simply kept, as the user would have it on No.
    {Good, 15, "DeleteBackup", Before, true, Updated, true, false, false,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Good, 15, "DeleteBackup", After, true, Updated, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 5, "Lock", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 5, "Lock", After, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 8, "CopyToBackup", Before, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 8, "CopyToBackup", After, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Failed, 9, "WriteRecord", Before, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    {Failed, 9, "WriteRecord", After, false, Old, true, false, true,  //
     NoFault, {}, AsLeft, true, {Db, Backup}},
    // The half-updated database stays while another program might have it open; the record lets
    // the next start put the backup back.
    {Failed, 13, "LockForRestore", Before, false, Changed, true, true, true,  //
     NoFault, {Ask, Restored}, OldNext, false, {Db}},
    {Failed, 13, "LockForRestore", After, false, Changed, true, true, true,  //
     NoFault, {Ask, Restored}, OldNext, false, {Db}},
    // An owner that cannot be told only leaves out the line about a change of owner.
    {Failed, 14, "LookAtTheOwner", Before, false, Old, false, false, false,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     NoFault, {Ask, Restored}, OldNext, false, {Db}},
    {Failed, 15, "Restore", After, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    {Failed, 17, "DeleteRecord", Before, false, Old, false, true, true,  //
     NoFault, {Missing}, AsLeft, false, {Db}},
    {Failed, 17, "DeleteRecord", After, false, Old, false, false, true,  //
     NoFault, {}, AsLeft, false, {Db}},
    // The putting back fails in its turn. Until the replace went through, the half-updated database
    // stays with the record and the backup it names, for a further start to put back.
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {2, "ReadRecord", Before}, {AccessError}, AsLeft, true, {Db, Record, Backup}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {3, "Lock", Before}, {Ask, AccessError}, AsLeft, true, {Db, Record, Backup}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {3, "Lock", After}, {Ask, AccessError}, AsLeft, true, {Db, Record, Backup}},
    // A record's lock that cannot be had for another reason than a run holding it: no run is
    // going on, and the backup goes back.
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {4, "HoldRecord", Before}, {Ask, Restored}, OldNext, false, {Db}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {5, "ReadRecordAgain", Before}, {AccessError}, AsLeft, true, {Db, Record, Backup}},
    // A backup that cannot be looked at may still be there: the user is asked, and it goes back.
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {6, "LookAtTheBackup", Before}, {Ask, Restored}, OldNext, false, {Db}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {8, "LookAtTheOwner", Before}, {Ask, Restored}, OldNext, false, {Db}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {9, "Replace", Before}, {Ask, AccessError}, AsLeft, true, {Db, Record, Backup}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {9, "Replace", After}, {Ask, AccessError, Restored}, OldNext, false, {Db}},
    // The old contents are back; the record left names a backup that is gone, which the next
    // choice of the database clears away.
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {10, "DeleteRecord", Before}, {Ask, AccessError, Restored}, OldNext, false, {Db, Record}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {10, "DeleteRecord", After}, {Ask, AccessError, Restored}, OldNext, false, {Db}},
    {Failed, 15, "Restore", Before, false, Changed, true, true, true,  //
     {12, "ListFolder", Before}, {Ask, Restored}, OldNext, false, {Db}},
};

class FileFault : public testing::UpdateRun, public ::testing::WithParamInterface<TFaultCase> {
protected:
  std::string RecordPath() const { return update::RunRecordFile(FFolder.File("demo.fdb")); }

  // What the user reads and the icon beside it.
  std::pair<std::string, TMessageIcon> BoxOf(TBox ABox) const {
    switch (ABox) {
      case TBox::AskRestore:
        return {"Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена в "
                "файле " + BackupPath() + ". Восстановить базу данных из резервной копии?",
                TMessageIcon::Question};
      case TBox::Restored:
        return {"База данных восстановлена из резервной копии", TMessageIcon::Information};
      case TBox::BackupMissing:
        return {"Предыдущее обновление этой базы данных было прервано, но его резервная копия " + RunBackupName +
                    " не найдена. Запись о прерванном обновлении удалена",
                TMessageIcon::Information};
      case TBox::AccessError:
        break;
    }
    return {SAccessError + std::to_string(InjectedError), TMessageIcon::Error};
  }
  std::vector<std::pair<std::string, TMessageIcon>> BoxesShown() const {
    std::vector<std::pair<std::string, TMessageIcon>> Shown;
    for (const TMessageBox& Box : FScreen.Boxes) {
      Shown.emplace_back(Box.Text, Box.Icon);
    }
    return Shown;
  }
};

TEST_P(FileFault, OldContentsSurviveAndTheNextStartPutsThingsRight) {
  const TFaultCase& Case = GetParam();
  // A good run to its end adds the column ICONID; a failed one is the update 1.2.1 run a second
  // time.
  if ((Case.Scenario == TScenario::FailedRun || Case.Database == TDatabaseAfter::Updated) &&
      !testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  const std::string File =
      Case.Scenario == TScenario::GoodRun ? testsupport::MakeDemoDatabase(FFolder) : MakeUpdatedDatabase();
  const std::string BeforeRun = ReadBytes(File);
  const auto Files = std::make_shared<TFailingFileOperations>(Case.Call, Case.When);
  FFileOperations = Files;
  RunUpdate(File);

  const auto& Expected = Case.Scenario == TScenario::GoodRun ? GoodRunCalls : FailedRunCalls;
  ASSERT_GE(Files->Calls.size(), static_cast<std::size_t>(Case.Call));
  EXPECT_EQ(Files->Calls[static_cast<std::size_t>(Case.Call - 1)], Expected[static_cast<std::size_t>(Case.Call - 1)]);
  EXPECT_EQ(FWizard->UpdateComplete(), Case.Complete);
  const auto Lines = Messages();
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), SAccessError + std::to_string(InjectedError)),
            Case.FaultLogged ? 1 : 0);
  switch (Case.Database) {
    case TDatabaseAfter::OldBytes:
      EXPECT_TRUE(HoldsBytes(File, BeforeRun));
      break;
    case TDatabaseAfter::Updated:
      EXPECT_THAT(ProjectColumns(File), Contains("ICONID"));
      break;
    case TDatabaseAfter::Changed:
      EXPECT_FALSE(HoldsBytes(File, BeforeRun));
      break;
  }
  std::vector<std::string> Left = {"demo.fdb"};
  if (Case.RecordLeft) {
    Left.push_back("demo.fdb.update-in-progress");
    EXPECT_EQ(update::ParseRunRecord(ReadBytes(RecordPath())), RunBackupName);
  }
  if (Case.BackupLeft) {
    Left.push_back(RunBackupName);
    EXPECT_TRUE(HoldsBytes(BackupPath(), BeforeRun));
    if (!Case.Complete) {
      EXPECT_THAT(Lines, Contains(SBackupKept + BackupPath())) << "the user learns where the old contents are";
    }
  }
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(FilesIn(FFolder.Path()), Left);

  // The next start, with the user saying Yes to whatever it asks.
  const std::string AfterRun = ReadBytes(File);
  const auto NextFiles = std::make_shared<TFailingFileOperations>(Case.NextFault.Call, Case.NextFault.When);
  FFileOperations = NextFiles;
  StartWizard();
  FScreen.DialogAnswers = {File};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  FFileOperations.reset();

  if (Case.NextFault.Call != 0) {
    ASSERT_GE(NextFiles->Calls.size(), static_cast<std::size_t>(Case.NextFault.Call));
    EXPECT_EQ(NextFiles->Calls[static_cast<std::size_t>(Case.NextFault.Call - 1)],
              RecoveryCalls[static_cast<std::size_t>(Case.NextFault.Call - 1)]);
  }
  std::vector<std::pair<std::string, TMessageIcon>> Boxes;
  for (const TBox Box : Case.NextBoxes) {
    Boxes.push_back(BoxOf(Box));
  }
  EXPECT_EQ(BoxesShown(), Boxes);
  const bool OldBytesNext = Case.NextDatabase == TDatabaseNext::OldBytes;
  EXPECT_TRUE(HoldsBytes(File, OldBytesNext ? BeforeRun : AfterRun))
      << "the database holds " << (OldBytesNext ? "the old bytes" : "what the run left");
  EXPECT_EQ(std::filesystem::exists(BackupPath()), Case.NextBackupLeft);
  if (Case.NextBackupLeft) {
    EXPECT_TRUE(HoldsBytes(BackupPath(), BeforeRun));
  }
  std::vector<std::string> Listing = Case.NextFiles;
  std::sort(Listing.begin(), Listing.end());
  EXPECT_EQ(FilesIn(FFolder.Path()), Listing);
  // A run that never completed owes the user the old contents: under the database's name, or in
  // a backup that a record names, so that a further start can still put them back.
  const bool OldContentsNamed =
      HoldsBytes(File, BeforeRun) || (std::filesystem::exists(RecordPath()) &&
                                      update::ParseRunRecord(ReadBytes(RecordPath())) == RunBackupName &&
                                      std::filesystem::exists(BackupPath()) && HoldsBytes(BackupPath(), BeforeRun));
  EXPECT_TRUE(Case.Complete || OldContentsNamed) << "the old contents are in a file nothing names";
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FileFault, ::testing::ValuesIn(FaultCases),
                         [](const auto& AInfo) { return CaseName(AInfo.param); });

// Rights that cannot be told are left to the system, which gives them when the file is used.
TEST_F(UpdateRun, RightsThatCannotBeToldDoNotStopTheRun) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  for (const char* Look : {"FindFileWriteRefusal", "FindFolderWriteRefusal"}) {
    SCOPED_TRACE(Look);
    const testsupport::TTempFolder Folder;
    const std::string File = testsupport::MakeDemoDatabase(Folder);
    FFileOperations = std::make_shared<TFailingFileOperations>(Look, TFailWhen::Before);
    RunUpdate(File);
    FFileOperations.reset();
    EXPECT_TRUE(FWizard->UpdateComplete());
    EXPECT_THAT(ProjectColumns(File), Contains("ICONID"));
  }
}

TEST_F(UpdateRun, RunsMakeTheCallsTheFaultTableCounts) {
  for (const bool Fails : {false, true}) {
    const testsupport::TTempFolder Folder;
    const std::string File = testsupport::MakeDemoDatabase(Folder);
    if (Fails) {
      RunUpdate(File);
    }
    const auto Files = std::make_shared<TFailingFileOperations>(0, TFailWhen::Before);
    FFileOperations = Files;
    RunUpdate(File);
    FFileOperations.reset();
    EXPECT_THAT(Files->Calls, ElementsAreArray(Fails ? FailedRunCalls : GoodRunCalls));
  }
}

}  // namespace
}  // namespace app
