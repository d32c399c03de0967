// The choice of a database: a run of it that never ended is offered to be undone, or its backup
// discarded, and what a run ended at the wrong instant left beside it is cleared away. All of it
// under the pending run's hold, so that no other program acts on the same backup meanwhile.
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "update/DatabaseFileCheck.h"
#include "update/PendingRun.h"
#include "update/RunFiles.h"
#include "update/RunTexts.h"
#include "update/UpdateRun.h"

namespace update {

void TUpdateRun::SelectDatabase(const std::string& ADataBaseFile) {
  FDBFileName = ADataBaseFile;
  FDBRealFile = RealFileOf(FDBFileName, FEnvironment.FileOperations->InspectFile(FDBFileName));
  FRunMayStart = true;
  FRunOutcome = TRunOutcome::None;
  // A check changes nothing: a pending run is left for the check's own refusal to name.
  if (!FCheckMode) {
    CheckInterruptedUpdate();
  }
  RemoveLeftovers();
}

std::optional<TPendingRun> TUpdateRun::FindPendingRunOnChoice() {
  int Error = 0;
  auto Pending = FindPendingRun(*FEnvironment.FileOperations, FDBRealFile, Error);
  if (Error != 0) {
    // A record that cannot be read may name the only copy of the old contents: a new run would
    // write its own in its place.
    FRunOutcome = TRunOutcome::NothingDone;
    FRunMayStart = false;
    ShowFileAccessError(Error);
  }
  return Pending;
}

void TUpdateRun::CheckInterruptedUpdate() {
  FRunOutcome = TRunOutcome::None;
  if (!FindPendingRunOnChoice()) {
    return;
  }
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  // Held until the pending run is put right or left as it is: no run starts meanwhile, and no
  // other process acts on the same backup.
  TPendingRunHold Hold = HoldPendingRun(Files, FDBRealFile, RunRecordFile(FDBRealFile));
  if (Hold.HeldElsewhere) {
    FRunOutcome = TRunOutcome::NothingDone;
    FRunMayStart = false;
    ShowInformation(texts::SRunGoingOn);
    return;
  }
  // Read again under the hold: another program may have put it right since the first look.
  const auto Pending = FindPendingRunOnChoice();
  if (!Pending) {
    return;
  }
  // Only a backup that is surely gone: one that cannot be looked at may still be the old contents.
  if (platform::IsMissing(Files.InspectFile(Pending->BackupFile))) {
    (void)Files.DeleteFile(Pending->RecordFile);
    ShowInformation(texts::WithName(texts::SInterruptedBackupMissing, Pending->BackupName));
    return;
  }
  TMessageBox Question{texts::WithName(texts::SInterruptedQuestion, Pending->BackupFile), std::nullopt,
                       TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::Application};
  Question.Question = TRunQuestion::RestoreInterrupted;
  // Pending until it is put back or discarded.
  FRunOutcome = TRunOutcome::PendingRun;
  if (FHost.ShowMessageBox(Question) == TModalResult::Yes) {
    RestoreInterruptedUpdate(Pending->BackupFile, Pending->RecordFile, std::move(Hold.Database), Hold.DatabaseError);
  } else {
    OfferPendingBackupDeletion(Pending->BackupFile, Pending->RecordFile);
  }
}

void TUpdateRun::OfferPendingBackupDeletion(const std::string& ABackupFile, const std::string& ARecordFile) {
  TMessageBox Question{texts::WithName(texts::SDiscardPendingQuestion, ABackupFile), std::nullopt,
                       TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::Application};
  Question.DefaultNo = true;  // what it deletes is the only copy of the old contents
  Question.Question = TRunQuestion::DiscardPendingBackup;
  if (FHost.ShowMessageBox(Question) == TModalResult::Yes) {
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
      ShowInformation(texts::SBackupDeleted);
      return;
    }
  }
  // Kept: no new run of this database until the backup is put back or discarded.
  FRunMayStart = false;
  ShowInformation(texts::WithName(texts::SPendingBackupKept, ABackupFile));
}

void TUpdateRun::RestoreInterruptedUpdate(const std::string& ABackupFile, const std::string& ARecordFile,
                                        std::unique_ptr<platform::TFileLock> ADatabaseLock, int ALockError) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  // Not under the feet of a program that has the database open.
  if (!ADatabaseLock) {
    ShowFileAccessError(ALockError);
    return;
  }
  // The backup is one file: it may only replace a database that is one file too, whose changes
  // are all in it.
  int HeaderError = 0;
  const auto Refusal =
      RefusalOfRestoreOver(ReadDatabaseHeader(Files, FDBRealFile, HeaderError), FDBRealFile);
  if (Refusal) {
    FHost.ShowMessageBox(
        {*Refusal, texts::SErrorCaption, TMessageIcon::Error, TMessageButtons::Ok, TMessageOwner::Application});
    FRunMayStart = false;
    return;
  }
  const auto OwnerBefore = Files.FileOwnerName(FDBRealFile);
  const platform::TFileResult Restore = Files.ReplaceHeldFile(std::move(ADatabaseLock), ABackupFile, FDBRealFile);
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
  ShowInformation(texts::SInterruptedRestored);
  if (const auto Note = OwnerChangeNote(Files, FDBRealFile, OwnerBefore)) {
    ShowInformation(*Note);
  }
}

void TUpdateRun::RemoveLeftovers() {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  const platform::TPathParts Parts = platform::SplitPath(FDBRealFile);
  const std::string RecordFile = RunRecordFile(FDBRealFile);
  const std::string RecordName = platform::SplitPath(RecordFile).FileName;
  std::vector<std::string> Leftovers;
  for (const std::string& Name : Files.FileNamesIn(Parts.Folder)) {
    if (IsRunTemporaryFile(Name, RecordName)) {
      Leftovers.push_back(Parts.Folder + Name);
    }
  }
  if (Leftovers.empty()) {
    return;
  }
  // No program may have the database open meanwhile: a run going on holds it, or its engine does,
  // or the run's record.
  const TPendingRunHold Hold = HoldPendingRun(Files, FDBRealFile, RecordFile);
  if (!Hold.Database || Hold.HeldElsewhere) {
    return;
  }
  for (const std::string& Leftover : Leftovers) {
    (void)Files.DeleteFile(Leftover);
  }
}

void TUpdateRun::ShowFileAccessError(int AErrorCode) {
  std::string Text = texts::SFileAccessError + std::to_string(AErrorCode);
  if (const auto Meaning = MeaningOfFileError(AErrorCode)) {
    Text += "; " + *Meaning;
  }
  FHost.ShowMessageBox(
      {Text, texts::SErrorCaption, TMessageIcon::Error, TMessageButtons::Ok, TMessageOwner::Application});
}

void TUpdateRun::ShowInformation(const std::string& AText) {
  FHost.ShowMessageBox(
      {AText, std::nullopt, TMessageIcon::Information, TMessageButtons::Ok, TMessageOwner::Application});
}

}  // namespace update
