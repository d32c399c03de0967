// The update run behind Next on the selection page: backup, checks, script blocks, and then
// restore or clean-up. The database file never leaves its name: the backup is a copy made
// beside it, a record names that backup while the run may change the database, and a failed
// run puts the backup back over the database in one atomic step. Whatever stops the program,
// the database's old contents stay either under its own name or in the backup that the record
// or the log names; the next start offers to put back the backup of a run that never ended.
//
// The run goes on a thread of its own, so that the window answers the user all through it, however
// long a copy or a statement takes; its log lines, progress and boxes reach the window through
// TWindowThreadScreen, in their order, and a box waits for its answer there. Next stays disabled
// while it runs. Closing asks to stop it: the copy ends at its next slice, a running statement is
// cancelled, and the backup goes back as after a script error; the window closes once it has.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunRecord.h"
#include "app/ufrmMain.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace app {
namespace {

constexpr const char* SBackupCreated = "Резервная копия базы данных успешно создана";
constexpr const char* SFileAccessError = "Ошибка при доступе к файлу базы данных. Код ошибки ";
constexpr const char* SRunningBlock = "Выполнение блока обновления ";
constexpr const char* SUpdateStopped = "Обновление базы данных прервано пользователем";
constexpr const char* SUpdateFailed = "Обновление базы данных завершено с ошибками";
constexpr const char* SUpdateDone = "Обновление базы данных завершено";
constexpr const char* SRestored = "Файл базы данных восстановлен";
constexpr const char* SBackupKept = "Резервная копия базы данных сохранена в файле ";
constexpr const char* SDeleteBackupQuestion = "Удалить резервную копию базы данных?";
constexpr const char* SBackupDeleted = "Резервная копия базы данных удалена";
constexpr const char* SCloseCaption = "Закрыть";
constexpr const char* SDebugModeError = "Debug Mode Error";
constexpr const char* SErrorCaption = "Ошибка";
constexpr const char* SInterruptedQuestion =
    "Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена в файле %s. "
    "Восстановить базу данных из резервной копии?";
constexpr const char* SInterruptedRestored = "База данных восстановлена из резервной копии";
constexpr const char* SInterruptedBackupMissing =
    "Предыдущее обновление этой базы данных было прервано, но его резервная копия %s не найдена. "
    "Запись о прерванном обновлении удалена";

constexpr const char* SDiscardPendingQuestion =
    "Удалить резервную копию базы данных %s? Вернуть базу данных к состоянию до прерванного обновления будет "
    "невозможно.";
constexpr const char* SPendingBackupKept =
    "Резервная копия базы данных сохранена в файле %s. Пока база данных не восстановлена из неё или она не "
    "удалена, обновить эту базу данных нельзя.";
constexpr const char* SPendingRunRefused =
    "Ошибка: Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена в "
    "файле %s";

// A backup's name: these around the moment's digits (see BackupFileName).
constexpr std::string_view BackupNameStart = "kvorn_";
constexpr std::string_view BackupNameEnd = ".tmp";

// A record is a few dozen bytes; anything much larger under its name is not one.
constexpr std::size_t MaxRunRecordSize = 4096;

// A run of the database that never ended, as its record tells.
struct TPendingRun {
  std::string RecordFile;
  std::string BackupName;
  std::string BackupFile;
};

// None when there is no record, or not one this program wrote: not ours to act on or to remove.
std::optional<TPendingRun> FindPendingRun(const std::string& ADataBaseFile) {
  std::string RecordFile = RunRecordFile(ADataBaseFile);
  const auto Record = platform::ReadSmallFile(RecordFile, MaxRunRecordSize);
  auto BackupName = Record ? ParseRunRecord(*Record) : std::nullopt;
  if (!BackupName) {
    return std::nullopt;
  }
  std::string BackupFile = platform::SplitPath(ADataBaseFile).Folder + *BackupName;
  return TPendingRun{std::move(RecordFile), std::move(*BackupName), std::move(BackupFile)};
}

// Thrown through the copy, which ends on it and removes what it wrote.
struct TCopyStopped {};

std::string WithName(std::string AFormat, const std::string& AName) {
  return AFormat.replace(AFormat.find("%s"), 2, AName);
}

}  // namespace

std::string BackupFileName(const platform::TLocalDateTime& ATime) {
  std::string Name(BackupNameStart);
  Name += std::to_string(ATime.Year) + std::to_string(ATime.Month) + std::to_string(ATime.Day) + "_" +
          std::to_string(ATime.Hour) + std::to_string(ATime.Minute) + std::to_string(ATime.Second);
  return Name.append(BackupNameEnd);
}

void TfrmMain::StartUpdate() {
  FScreen.SetActivePage(UpdatePage);
  FScreen.SetNextEnabled(false);
  FUpdateRunning = true;
  FRunStop = std::stop_source();
  UpdateIBScript.SetStopToken(FRunStop.get_token());
  FRunThread = std::thread([this] {
    bool Complete = false;
    std::exception_ptr Escaped;
    try {
      Complete = DataBaseUpdate();
    } catch (...) {
      Escaped = std::current_exception();
    }
    FScreen.RunOnWindowThread([this, Complete, Escaped] { EndUpdate(Complete, Escaped); });
  });
}

void TfrmMain::EndUpdate(bool AComplete, const std::exception_ptr& AEscaped) {
  FRunThread.join();
  FUpdateRunning = false;
  FScreen.ShowBoxes();
  if (AEscaped) {
    FRunOutcome = TRunOutcome::NotRestored;  // where the run stopped, nobody knows
    // Out of the run unguarded: shown as any handler's exception, the outcome left as it was.
    RunHandler([&] { std::rethrow_exception(AEscaped); });
    return;
  }
  FUpdateComplete = AComplete;
  if (FUpdateComplete) {
    FScreen.SetCancelCaption(SCloseCaption);
  }
  if (FCloseAfterUpdate && FRestoreFailed) {
    // The database is not back: the window stays with the lines that say where its contents are.
    FCloseAfterUpdate = false;
  }
  if (FCloseAfterUpdate) {
    FScreen.CloseWindow();
  }
}

void TfrmMain::StopUpdate() {
  // Nothing more to ask the user, who has asked to leave; the log keeps every line.
  FScreen.AnswerBoxesUnseen();
  FRunStop.request_stop();
}

bool TfrmMain::RunStopped() {
  if (!FRunStop.stop_requested()) {
    return false;
  }
  if (!FStopLogged) {
    FStopLogged = true;
    AddLogMessage(SUpdateStopped);
  }
  return true;
}

bool TfrmMain::DataBaseUpdate() {
  FUpdateError = false;
  FRestoreFailed = false;
  FStopLogged = false;
  FDatabaseRefused = false;
  FRunOutcome = TRunOutcome::NothingDone;
  if (!CheckNoPendingRun()) {
    FRunOutcome = TRunOutcome::PendingRun;
    return false;
  }
  const platform::TPathParts Parts = platform::SplitPath(FDBFileName);
  const std::string BackupFile = Parts.Folder + BackupFileName(FEnvironment.Clock());
  const bool Backed = MakeBackup(BackupFile);
  if (Backed) {
    AddLogMessage(SBackupCreated);
  }
  if (!Backed || !RecordRunStart(BackupFile)) {
    // Nothing of the database has changed.
    FRunOutcome = FStopLogged ? TRunOutcome::Stopped : TRunOutcome::NothingDone;
    return false;
  }
  try {
    if (!RunStopped()) {
      RunOnDatabase(Parts.Folder + Parts.FileName);
    }
  } catch (const std::exception& Error) {
    // Not one of the checks' or the script's own answers: the database may be half updated,
    // so the run counts as failed and the backup goes back.
    ShowApplicationException(Error);
    FUpdateError = true;
    DataBaseDisconnect();
  }
  if (RunStopped()) {
    FUpdateError = true;
  }
  FinishUpdate(BackupFile);
  FRunOutcome = OutcomeOfRun();
  return !FUpdateError;
}

TRunOutcome TfrmMain::OutcomeOfRun() const {
  if (FRestoreFailed) {
    return TRunOutcome::NotRestored;
  }
  if (FStopLogged) {
    return TRunOutcome::Stopped;
  }
  if (FUpdateError) {
    return TRunOutcome::Failed;
  }
  return FDatabaseRefused ? TRunOutcome::NothingDone : TRunOutcome::Updated;
}

// Connects, checks and runs the blocks; the connection is closed at the end.
void TfrmMain::RunOnDatabase(const std::string& ADataBaseFile) {
  if (!DataBaseConnect(ADataBaseFile)) {
    FDatabaseRefused = true;
    return;
  }
  RunScriptBlocks();
  if (RunStopped()) {
    // The stopped block's work goes, so that closing the connection commits none of it.
    if (UpdateIBTransaction.InTransaction()) {
      UpdateIBTransaction.Rollback();
    }
  } else {
    AddLogMessage(FUpdateError ? SUpdateFailed : SUpdateDone);
  }
  DataBaseDisconnect();
}

bool TfrmMain::MakeBackup(const std::string& ABackupFile) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  // A program that has the database open holds this lock, and would go on changing the file
  // while we copy it. Ours is held until the copy is complete.
  const auto Lock = Files.LockExclusive(FDBFileName, Error);
  if (!Lock) {
    FUpdateError = true;
    LogFileAccessError(Error);
    return false;
  }
  FScreen.ShowProgress(0, 0);
  platform::TFileResult Copy;
  try {
    Copy = Files.CopyFileNoReplace(FDBFileName, ABackupFile, [this](std::uint64_t ACopied, std::uint64_t ATotal) {
      if (FRunStop.stop_requested()) {
        throw TCopyStopped();  // the copy ends and leaves no file behind
      }
      FScreen.ShowProgress(ACopied, ATotal);
    });
  } catch (const TCopyStopped&) {
    FScreen.HideProgress();
    FUpdateError = true;
    RunStopped();
    return false;
  }
  FScreen.HideProgress();
  if (Copy.Succeeded()) {
    return true;
  }
  FUpdateError = true;
  LogFileAccessError(Copy.Error);
  if (Copy.Done) {
    // The copy is complete but its name may not survive a crash: nothing is changed on such a
    // backup, and the user learns where it is.
    AddLogMessage(SBackupKept + ABackupFile);
  }
  return false;
}

bool TfrmMain::RecordRunStart(const std::string& ABackupFile) {
  const platform::TFileResult Written = FEnvironment.FileOperations->WriteFileReplacing(
      RunRecordFile(FDBFileName), FormatRunRecord(platform::SplitPath(ABackupFile).FileName));
  if (Written.Succeeded()) {
    return true;
  }
  // Without a record on disk an interrupted run could not be put right: the database is not
  // touched.
  FUpdateError = true;
  LogFileAccessError(Written.Error);
  if (Written.Done) {
    RemoveRunRecord();
  }
  AddLogMessage(SBackupKept + ABackupFile);
  return false;
}

void TfrmMain::RemoveRunRecord() {
  const platform::TFileResult Removed = FEnvironment.FileOperations->DeleteFile(RunRecordFile(FDBFileName));
  if (Removed.Error != 0) {
    LogFileAccessError(Removed.Error);
  }
}

void TfrmMain::RunScriptBlocks() {
  for (std::size_t Index = 0; Index < FScriptBlock.size() && !RunStopped(); ++Index) {
    RunScriptBlock(Index);
  }
}

void TfrmMain::RunScriptBlock(std::size_t AIndex) {
  UpdateIBScript.SetScriptText(FScriptBlock[AIndex]);
  UpdateIBTransaction.StartTransaction();
  try {
    AddLogMessage(SRunningBlock + std::to_string(AIndex));
    {
      // A stop cancels the statement that runs, and the executor starts no other.
      const db::TIBCancelOnStop CancelOnStop(UpdateIBDatabase, FRunStop.get_token());
      UpdateIBScript.ExecuteScript();
    }
    if (RunStopped()) {
      return;  // not committed: the run rolls the block back
    }
    UpdateIBTransaction.Commit();
  } catch (const std::exception& Error) {
    if (FDebugMode) {
      FScreen.ShowMessageBox({UpdateIBScript.ScriptText(), SDebugModeError, TMessageIcon::Error,
                              TMessageButtons::Ok, TMessageOwner::Application});
    }
    UpdateIBTransaction.Rollback();
    ShowErrorBox(Error, TMessageOwner::Application);
    // Whatever the block did before the error is in the database now: never report such a run
    // as complete.
    FUpdateError = true;
  }
}

void TfrmMain::FinishUpdate(const std::string& ABackupFile) {
  if (!FUpdateError) {
    // The engine leaves its writes in the system's cache when the database does not force each
    // one to disk: the update must be on disk before the record that could undo it goes. A
    // database that may not be is no update to keep.
    const platform::TFileResult Flushed = FEnvironment.FileOperations->FlushFile(FDBFileName);
    if (Flushed.Error != 0) {
      LogFileAccessError(Flushed.Error);
      FUpdateError = true;
    }
  }
  if (FUpdateError) {
    RestoreBackup(ABackupFile);
    return;
  }
  // The database is complete now, updated or untouched: a backup kept from here on is the
  // user's own and no interrupted run.
  RemoveRunRecord();
  OfferBackupDeletion(ABackupFile);
}

void TfrmMain::RestoreBackup(const std::string& ABackupFile) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  // Our engine has let the database go: a program that opened it since would go on writing to a
  // file that the rename takes from under it.
  auto Lock = Files.LockExclusive(FDBFileName, Error);
  const platform::TFileResult Restore =
      Lock ? Files.ReplaceHeldFile(std::move(Lock), ABackupFile, FDBFileName) : platform::TFileResult{false, Error};
  if (Restore.Error != 0) {
    LogFileAccessError(Restore.Error);
  }
  if (!Restore.Done) {
    // The record stays: the next start offers to put this backup back.
    FRestoreFailed = true;
    AddLogMessage(SBackupKept + ABackupFile);
    return;
  }
  AddLogMessage(SRestored);
  RemoveRunRecord();
}

void TfrmMain::OfferBackupDeletion(const std::string& ABackupFile) {
  TMessageBox Question{SDeleteBackupQuestion, std::nullopt, TMessageIcon::Question, TMessageButtons::YesNo,
                       TMessageOwner::Application};
  Question.Question = TWizardQuestion::DeleteBackup;
  const auto Answer = FScreen.ShowMessageBox(Question);
  if (Answer != TModalResult::Yes) {
    return;
  }
  const platform::TFileResult Deleted = FEnvironment.FileOperations->DeleteFile(ABackupFile);
  if (!Deleted.Done) {
    return;
  }
  if (Deleted.Error != 0) {
    LogFileAccessError(Deleted.Error);
  }
  AddLogMessage(SBackupDeleted);
}

void TfrmMain::LogFileAccessError(int AErrorCode) { AddLogMessage(SFileAccessError + std::to_string(AErrorCode)); }

bool TfrmMain::CheckNoPendingRun() {
  const auto Pending = FindPendingRun(FDBFileName);
  if (!Pending || !platform::FileExists(Pending->BackupFile)) {
    return true;
  }
  // Its record must go on naming the old contents: a new run would write its own.
  FUpdateError = true;
  AddLogMessage(WithName(SPendingRunRefused, Pending->BackupFile));
  return false;
}

void TfrmMain::CheckInterruptedUpdate() {
  FRunOutcome = TRunOutcome::None;
  const auto Pending = FindPendingRun(FDBFileName);
  if (!Pending) {
    return;
  }
  if (!platform::FileExists(Pending->BackupFile)) {
    (void)FEnvironment.FileOperations->DeleteFile(Pending->RecordFile);
    ShowInformation(WithName(SInterruptedBackupMissing, Pending->BackupName));
    return;
  }
  TMessageBox Question{WithName(SInterruptedQuestion, Pending->BackupFile), std::nullopt, TMessageIcon::Question,
                       TMessageButtons::YesNo, TMessageOwner::Application};
  Question.Question = TWizardQuestion::RestoreInterrupted;
  // Pending until it is put back or discarded.
  FRunOutcome = TRunOutcome::PendingRun;
  if (FScreen.ShowMessageBox(Question) == TModalResult::Yes) {
    RestoreInterruptedUpdate(Pending->BackupFile, Pending->RecordFile);
  } else {
    OfferPendingBackupDeletion(Pending->BackupFile, Pending->RecordFile);
  }
}

void TfrmMain::OfferPendingBackupDeletion(const std::string& ABackupFile, const std::string& ARecordFile) {
  TMessageBox Question{WithName(SDiscardPendingQuestion, ABackupFile), std::nullopt, TMessageIcon::Question,
                       TMessageButtons::YesNo, TMessageOwner::Application};
  Question.DefaultNo = true;  // what it deletes is the only copy of the old contents
  Question.Question = TWizardQuestion::DiscardPendingBackup;
  if (FScreen.ShowMessageBox(Question) == TModalResult::Yes) {
    platform::TFileOperations& Files = *FEnvironment.FileOperations;
    // The backup first: a record left behind by a failure names a missing backup, which the
    // next choice of this database clears up, never a backup that nothing names.
    const platform::TFileResult Deleted = Files.DeleteFile(ABackupFile);
    if (!Deleted.Done) {
      ShowFileAccessError(Deleted.Error);
    } else {
      FRunOutcome = TRunOutcome::None;
      const platform::TFileResult Removed = Files.DeleteFile(ARecordFile);
      if (Removed.Error != 0) {
        ShowFileAccessError(Removed.Error);
      }
      ShowInformation(SBackupDeleted);
      return;
    }
  }
  // Kept: no new run of this database until the backup is put back or discarded.
  FScreen.SetNextEnabled(false);
  ShowInformation(WithName(SPendingBackupKept, ABackupFile));
}

void TfrmMain::RestoreInterruptedUpdate(const std::string& ABackupFile, const std::string& ARecordFile) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  // Not under the feet of a program that has the database open.
  auto Lock = Files.LockExclusive(FDBFileName, Error);
  if (!Lock) {
    ShowFileAccessError(Error);
    return;
  }
  const platform::TFileResult Restore = Files.ReplaceHeldFile(std::move(Lock), ABackupFile, FDBFileName);
  if (Restore.Error != 0) {
    ShowFileAccessError(Restore.Error);
  }
  if (!Restore.Done) {
    return;
  }
  FRunOutcome = TRunOutcome::InterruptedRestored;
  const platform::TFileResult Removed = Files.DeleteFile(ARecordFile);
  if (Removed.Error != 0) {
    ShowFileAccessError(Removed.Error);
  }
  ShowInformation(SInterruptedRestored);
}

namespace {

// A backup's name as the wizard makes it: kvorn_<date>_<time>.tmp, all digits.
bool IsBackupFileName(std::string_view AName) {
  if (!AName.starts_with(BackupNameStart) || !AName.ends_with(BackupNameEnd)) {
    return false;
  }
  const std::string_view Stamp =
      AName.substr(BackupNameStart.size(), AName.size() - BackupNameStart.size() - BackupNameEnd.size());
  const auto Underscore = Stamp.find('_');
  const auto Digits = [](std::string_view APart) {
    return !APart.empty() && std::all_of(APart.begin(), APart.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
  };
  return Underscore != std::string_view::npos && Digits(Stamp.substr(0, Underscore)) &&
         Digits(Stamp.substr(Underscore + 1));
}

// A temporary file of the wizard's own: of its record, or of a backup copy.
bool IsWizardTemporary(std::string_view AName, std::string_view ARecordName) {
  if (platform::IsTemporaryNameOf(AName, ARecordName)) {
    return true;
  }
  // A hidden name: a dot, then the backup's own name.
  const auto BackupEnd = AName.find(BackupNameEnd, 1);
  if (!AName.starts_with('.') || !AName.substr(1).starts_with(BackupNameStart) || BackupEnd == std::string_view::npos) {
    return false;
  }
  const std::string_view Backup = AName.substr(1, BackupEnd + BackupNameEnd.size() - 1);
  return IsBackupFileName(Backup) && platform::IsTemporaryNameOf(AName, Backup);
}

}  // namespace

void TfrmMain::RemoveLeftovers() {
  const platform::TPathParts Parts = platform::SplitPath(FDBFileName);
  const std::string RecordName = platform::SplitPath(RunRecordFile(FDBFileName)).FileName;
  std::vector<std::string> Leftovers;
  for (const std::string& Name : platform::FileNamesIn(Parts.Folder)) {
    if (IsWizardTemporary(Name, RecordName)) {
      Leftovers.push_back(Parts.Folder + Name);
    }
  }
  if (Leftovers.empty()) {
    return;
  }
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  // No program may have the database open meanwhile: a run going on holds it, or its engine does.
  const auto Lock = Files.LockExclusive(FDBFileName, Error);
  if (!Lock) {
    return;
  }
  for (const std::string& Leftover : Leftovers) {
    (void)Files.DeleteFile(Leftover);
  }
}

void TfrmMain::ShowFileAccessError(int AErrorCode) {
  FScreen.ShowMessageBox({SFileAccessError + std::to_string(AErrorCode), SErrorCaption, TMessageIcon::Error,
                          TMessageButtons::Ok, TMessageOwner::Application});
}

void TfrmMain::ShowInformation(const std::string& AText) {
  FScreen.ShowMessageBox(
      {AText, std::nullopt, TMessageIcon::Information, TMessageButtons::Ok, TMessageOwner::Application});
}

void TfrmMain::UpdateIBScriptParseError(update::TIBScript& /*Sender*/, const std::string& Error,
                                        const std::string& SQLText, std::size_t /*LineIndex*/) {
  AddLogMessage("Parse error " + Error + " in SQL text " + SQLText);
  FUpdateError = true;
}

void TfrmMain::UpdateIBScriptExecuteError(update::TIBScript& /*Sender*/, const std::string& Error,
                                          const std::string& SQLText, std::size_t /*LineIndex*/, bool& /*Ignore*/) {
  if (RunStopped()) {
    return;  // most likely the cancel of the stop itself; the run is undone either way
  }
  AddLogMessage("Execute error " + Error + " in SQL text " + SQLText);
  FUpdateError = true;
}

}  // namespace app
