// The update run: the chosen file looked at, the backup, the checks of the client database
// (UpdateRunChecks.cpp), the script's blocks, and then the restore or the clean-up; the choice of
// the database and its pending run are in UpdateRunChoice.cpp. It runs on whatever thread calls
// DataBaseUpdate; everything it shows goes through its host, in order, and a message waits there
// for its answer. A stop asked for through the token ends the copy at its next slice, cancels a
// running statement, and puts the backup back as after a script error.
#include "update/UpdateRun.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/EngineLockFolder.h"
#include "db/IBErrors.h"
#include "package/TextLines.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "update/DatabaseFileCheck.h"
#include "update/PendingRun.h"
#include "update/RunFiles.h"
#include "update/RunTexts.h"

namespace update {
namespace {

// Thrown through the copy, which ends on it and removes what it wrote.
struct TCopyStopped {};

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

// A check's copy of the database: removed when it goes, whatever ended the check. Its name goes
// as soon as the engine has the file open (where the system lets an open file lose its name), so
// that nothing is left of it even when the program is killed; until then only the leftovers'
// clean-up of a later start would find it.
class TCheckCopy {
public:
  TCheckCopy(platform::TFileOperations& AFiles, std::string APath) : FFiles(AFiles), FPath(std::move(APath)) {}
  ~TCheckCopy() {
    if (!FGone) {
      (void)FFiles.DeleteFile(FPath);
    }
  }
  TCheckCopy(const TCheckCopy&) = delete;
  TCheckCopy& operator=(const TCheckCopy&) = delete;

  [[nodiscard]] const std::string& Path() const { return FPath; }
  // The system's code when the copy is still there afterwards; 0 when it is gone.
  int Remove() {
    if (!FGone) {
      const platform::TFileResult Deleted = FFiles.DeleteFile(FPath);
      FGone = Deleted.Done;
      return Deleted.Done ? 0 : Deleted.Error;
    }
    return 0;
  }

private:
  platform::TFileOperations& FFiles;
  std::string FPath;
  bool FGone = false;
};

const char* CheckEndLine(TRunOutcome AOutcome) {
  switch (AOutcome) {
    case TRunOutcome::Updated:
      return texts::SCheckPassed;
    case TRunOutcome::Failed:
      return texts::SCheckFailed;
    case TRunOutcome::Stopped:
      return texts::SCheckStopped;
    default:
      return texts::SCheckNotPossible;
  }
}

std::string UnsendableLine(const char* AStart, const std::string& AWhere, const platform::TUnsendableCharacter& AFound) {
  return AStart + AWhere + texts::SUnsendableCharacter + platform::DescribeCharacter(AFound.Character) +
         texts::SNotInCharset + platform::LocaleCharset() + texts::SDatabaseUnchanged;
}

}  // namespace

TUpdateRun::TUpdateRun(TUpdateRunHost& AHost, TUpdateRunEnvironment AEnvironment)
    : FHost(AHost),
      FEnvironment(std::move(AEnvironment)),
      UpdateIBDatabase(FEnvironment.ClientLibrary),
      UpdateIBTransaction(UpdateIBDatabase),
      UpdateIBQuery(UpdateIBDatabase, UpdateIBTransaction),
      UpdateIBScript(UpdateIBDatabase, UpdateIBTransaction) {
  UpdateIBScript.OnParseError = [this](TIBScript& /*Sender*/, const std::string& Error, const std::string& SQLText,
                                       std::size_t /*LineIndex*/) { UpdateIBScriptParseError(Error, SQLText); };
  UpdateIBScript.OnExecuteError = [this](TIBScript& /*Sender*/, const std::string& Error,
                                         const std::string& SQLText, std::size_t /*LineIndex*/,
                                         bool& /*Ignore*/) { UpdateIBScriptExecuteError(Error, SQLText); };
}

TUpdateRun::~TUpdateRun() {
  try {
    UpdateIBDatabase.Close();
  } catch (...) {
  }
}

bool TUpdateRun::LoadUpdateInfo() {
  FPackage = package::TUpdatePackage{};
  return package::LoadUpdateInfo(FEnvironment.Resources, FPackage);
}

void TUpdateRun::Pause(TRunPausePoint APoint) const {
  if (FEnvironment.PausePoint) {
    FEnvironment.PausePoint(APoint);
  }
}

void TUpdateRun::ShowErrorBox(const std::exception& AError, TMessageOwner AOwner) {
  const auto* EngineError = dynamic_cast<const db::EIBError*>(&AError);
  ReportError(AError.what(), EngineError ? EngineError->SQLCode() : 0, EngineError ? EngineError->IBErrorCode() : 0);
  FHost.ShowMessageBox({AError.what(), platform::ExceptionClassName(AError), TMessageIcon::Error,
                        TMessageButtons::Ok, AOwner});
}

bool TUpdateRun::RunStopped() {
  if (!FStop.stop_requested()) {
    return false;
  }
  if (!FStopLogged) {
    FStopLogged = true;
    AddLogMessage(texts::SUpdateStopped);
  }
  return true;
}

bool TUpdateRun::DataBaseUpdate(std::stop_token AStop) {
  FStop = std::move(AStop);
  UpdateIBScript.SetStopToken(FStop);
  FUpdateError = false;
  FRestoreFailed = false;
  FStopLogged = false;
  FDatabaseRefused = false;
  FReport = TRunReport{};
  FReport.Check = FCheckMode;
  FStep = TRunStep::Look;
  FStepStarted = std::chrono::steady_clock::now();
  if (FCheckMode) {
    AddLogMessage(texts::SCheckStarted);
  }
  FRunOutcome = RunOnce();
  BeginStep(TRunStep::Finish);
  FReport.Outcome = FRunOutcome;
  if (FCheckMode) {
    AddLogMessage(CheckEndLine(FRunOutcome));
  }
  return !FUpdateError;
}

void TUpdateRun::AddLogMessage(const std::string& AMessage) {
  FHost.AddLogMessage(AMessage);
  if (AMessage.starts_with(texts::SErrorLineStart)) {
    ReportError(AMessage);
  }
}

void TUpdateRun::BeginStep(TRunStep AStep) {
  if (AStep == FStep) {
    return;
  }
  const std::int64_t Took = MillisecondsSince(FStepStarted);
  switch (FStep) {
    case TRunStep::Look:
      FReport.LookMs = Took;
      break;
    case TRunStep::Copy:
      FReport.CopyMs = Took;
      break;
    case TRunStep::Checks:
      FReport.ChecksMs = Took;
      break;
    default:
      break;  // each block is timed on its own
  }
  FStep = AStep;
  FStepStarted = std::chrono::steady_clock::now();
}

void TUpdateRun::ReportError(const std::string& AText, long ASQLCode, long AEngineCode) {
  if (FReport.ErrorStep) {
    return;
  }
  FReport.ErrorStep = FStep;
  FReport.ErrorText = AText;
  FReport.SQLCode = ASQLCode;
  FReport.EngineErrorCode = AEngineCode;
}

TRunOutcome TUpdateRun::RunOnce() {
  const platform::TFileFacts Facts = ResolveDatabaseFile();
  FReport.RealFile = FDBRealFile;
  if (Facts.Kind == platform::TFileKind::Regular) {
    FReport.Size = Facts.Size;
  }
  // One hold of the database from the look for a pending run until the run's record is written
  // and held: no other program's run can start in between, or find the record without its lock.
  // A program that has the database open holds this lock, and would go on changing the file while
  // we copy it. Not taken on what is no file, which the checks refuse; on a missing file it fails
  // with the code that the backup reports.
  TPendingRunHold Hold;
  if (Facts.Kind == platform::TFileKind::Regular || Facts.Kind == platform::TFileKind::Missing) {
    Hold.Database = FEnvironment.FileOperations->LockExclusive(FDBRealFile, Hold.DatabaseError);
  }
  if (const auto Refused = CheckNoPendingRun(Hold)) {
    return *Refused;
  }
  if (!CheckBeforeBackup(Facts)) {
    FUpdateError = true;  // nothing made, nothing changed
    return TRunOutcome::NothingDone;
  }
  BeginStep(TRunStep::Copy);
  if (FCheckMode) {
    return CheckOnCopy(Facts.Size, Hold);
  }
  const std::string BackupFile = platform::SplitPath(FDBRealFile).Folder + BackupFileName(FEnvironment.Clock());
  const bool Backed = MakeBackup(BackupFile, Facts.Size, Hold);
  if (Backed) {
    AddLogMessage(texts::SBackupCreated);
  }
  if (!Backed || !RecordRunStart(BackupFile)) {
    // Nothing of the database has changed.
    return FStopLogged ? TRunOutcome::Stopped : TRunOutcome::NothingDone;
  }
  // The record and its lock now tell other processes that a run is going on; the engine takes
  // the database over.
  Hold.Database.reset();
  Pause(TRunPausePoint::BeforeEngineAttach);
  RunOnDatabaseGuarded(FDBFileName);
  Pause(TRunPausePoint::AfterEngineDetach);
  FinishUpdate(BackupFile);
  // A record left behind now names a backup that waits for the next start.
  FRunRecordLock.reset();
  return OutcomeOfRun();
}

TRunOutcome TUpdateRun::CheckOnCopy(std::uint64_t ADatabaseSize, TPendingRunHold& AHold) {
  TCheckCopy Copy(*FEnvironment.FileOperations,
                  platform::SplitPath(FDBRealFile).Folder + CheckCopyFileName(FEnvironment.Clock()));
  const bool Copied = MakeBackup(Copy.Path(), ADatabaseSize, AHold);
  FReport.BackupFile.clear();
  FReport.BackupKept = false;
  if (!Copied) {
    return FStopLogged ? TRunOutcome::Stopped : TRunOutcome::NothingDone;
  }
  AddLogMessage(texts::SCheckCopyCreated);
  // The database goes back to its programs before the engine opens the copy: an engine that
  // opens a copy of a database with shadows opens the original's file to learn whose shadows
  // they are, and must find it free (it then cuts the copy off them, which the checks see).
  AHold.Database.reset();
  // The copy is the engine's alone once it has it open.
  RunOnDatabaseGuarded(Copy.Path(), [&] { (void)Copy.Remove(); });
  if (const int Error = Copy.Remove()) {
    LogFileAccessError(Error);
    AddLogMessage(texts::WithName(texts::SCheckCopyLeft, Copy.Path()));
  }
  return OutcomeOfRun();
}

void TUpdateRun::RunOnDatabaseGuarded(const std::string& ADataBaseFile, const std::function<void()>& AOnAttached) {
  try {
    if (!RunStopped()) {
      RunOnDatabase(ADataBaseFile, AOnAttached);
    }
  } catch (const std::exception& Error) {
    // Not one of the checks' or the script's own answers: the database may be half updated,
    // so the run counts as failed and the backup goes back.
    FHost.ShowApplicationException(Error);
    ReportError(Error.what());
    FUpdateError = true;
    DataBaseDisconnect();
  }
  if (RunStopped()) {
    FUpdateError = true;
  }
  BeginStep(TRunStep::Finish);
}

bool TUpdateRun::CheckBeforeBackup(const platform::TFileFacts& AFacts) {
  return CheckDatabaseFile(AFacts) && CheckRights(AFacts) && CheckTextsCanBeSent();
}

bool TUpdateRun::CheckRights(const platform::TFileFacts& AFacts) {
  if (AFacts.Kind != platform::TFileKind::Regular) {
    return true;  // a missing file: the copy says so
  }
  // Found out here, the user learns what is missing; found by the engine after the backup, it is
  // an English line and a backup to clear away.
  if (const auto Refusal = RefusalOfRights(*FEnvironment.FileOperations, FDBRealFile, db::EngineLockFolder())) {
    AddLogMessage(*Refusal);
    return false;
  }
  return true;
}

platform::TFileFacts TUpdateRun::ResolveDatabaseFile() {
  platform::TFileFacts Facts = FEnvironment.FileOperations->InspectFile(FDBFileName);
  FDBRealFile = RealFileOf(FDBFileName, Facts);
  if (Facts.Kind != platform::TFileKind::Missing && !platform::SamePath(FDBRealFile, FDBFileName)) {
    AddLogMessage(texts::SRealFile + FDBRealFile);
  }
  return Facts;
}

bool TUpdateRun::CheckDatabaseFile(const platform::TFileFacts& AFacts) {
  if (auto Refusal = RefusalOfFile(AFacts)) {
    AddLogMessage(*Refusal);
    return false;
  }
  if (AFacts.Kind == platform::TFileKind::Missing) {
    return true;  // the copy says so, with the system's code
  }
  int Error = 0;
  const auto Header = ReadDatabaseHeader(*FEnvironment.FileOperations, FDBRealFile, Error);
  if (Error != 0) {
    LogFileAccessError(Error);
    return false;
  }
  const auto EngineMajor =
      FEnvironment.ClientLibrary ? FEnvironment.ClientLibrary->ClientMajorVersion() : std::optional<int>();
  FReport.Header = Header;
  // The release's own engine does not open every structure the library may: its configuration can
  // name another release's engine too.
  std::vector<std::string> OtherProviders;
  if (Header && ReleaseRefusesStructure(EngineMajor, Header->Ods)) {
    if (const auto Providers = FEnvironment.ClientLibrary->ConfiguredProviders(FDBRealFile)) {
      OtherProviders = OtherEngines(*Providers, *EngineMajor);
    }
  }
  if (auto Refusal = RefusalOfHeader(Header, EngineMajor, FDBRealFile, OtherProviders)) {
    AddLogMessage(*Refusal);
    return false;
  }
  if (!OtherProviders.empty()) {
    AddLogMessage(OtherEnginesNote(Header->Ods, *EngineMajor, OtherProviders));
  }
  return true;
}

bool TUpdateRun::CheckTextsCanBeSent() {
  // Told before anything is made: found in the middle of the run, a block would fail after the
  // blocks before it had changed the database, and a character put in by a stand-in would be
  // stored without a word. A script read with U+FFFD in place of what it could not read, or
  // empty for one bad sequence after its UTF-8 mark, is no more the author's.
  const auto Script = FEnvironment.Resources.FindResource(package::ScriptResourceType, package::ScriptResourceId);
  if (const auto Unreadable = Script ? package::FindUnreadableByte(*Script) : std::nullopt) {
    char Byte[8];
    std::snprintf(Byte, sizeof Byte, "0x%02X", static_cast<unsigned>((*Script)[*Unreadable]));
    AddLogMessage(texts::SUnreadableScript + std::string(Byte) + texts::SUnreadableAt + std::to_string(*Unreadable) +
                  texts::SNotText + texts::SDatabaseUnchanged);
    return false;
  }
  if (const auto Found = platform::FindUnsendableInFileName(FDBFileName)) {
    AddLogMessage(UnsendableLine(texts::SUnsendableInFileName, FDBFileName, *Found));
    return false;
  }
  for (std::size_t Index = 0; Index < FPackage.FScriptBlock.size(); ++Index) {
    if (const auto Found = platform::FindUnsendableCharacter(FPackage.FScriptBlock[Index])) {
      AddLogMessage(UnsendableLine(texts::SUnsendableInBlock, std::to_string(Index), *Found));
      return false;
    }
  }
  return true;
}

TRunOutcome TUpdateRun::OutcomeOfRun() const {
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
void TUpdateRun::RunOnDatabase(const std::string& ADataBaseFile, const std::function<void()>& AOnAttached) {
  BeginStep(TRunStep::Checks);
  const bool Connected = DataBaseConnect(ADataBaseFile);
  if (AOnAttached) {
    AOnAttached();
  }
  if (!Connected) {
    FDatabaseRefused = true;
    return;
  }
  BeginStep(TRunStep::Blocks);
  RunScriptBlocks();
  if (!RunStopped()) {
    AddLogMessage(FUpdateError ? texts::SUpdateFailed : texts::SUpdateDone);
  }
  DataBaseDisconnect();
}

bool TUpdateRun::MakeBackup(const std::string& ABackupFile, std::uint64_t ADatabaseSize,
                            const TPendingRunHold& AHold) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  if (!AHold.Database) {
    FUpdateError = true;
    LogFileAccessError(AHold.DatabaseError);
    return false;
  }
  FHost.ShowProgress(0, 0);
  platform::TFileResult Copy;
  try {
    Copy = Files.CopyFileNoReplace(FDBRealFile, ABackupFile, [this](std::uint64_t ACopied, std::uint64_t ATotal) {
      if (FStop.stop_requested()) {
        throw TCopyStopped();  // the copy ends and leaves no file behind
      }
      FHost.ShowProgress(ACopied, ATotal);
    });
  } catch (const TCopyStopped&) {
    FHost.HideProgress();
    FUpdateError = true;
    RunStopped();
    return false;
  }
  FHost.HideProgress();
  if (Copy.Done) {
    FReport.BackupFile = ABackupFile;
    FReport.BackupKept = true;
    FReport.Cloned = Copy.Cloned;
  }
  if (Copy.Succeeded()) {
    return true;
  }
  FUpdateError = true;
  if (!Copy.Done && platform::IsNoRoomError(Copy.Error)) {
    const auto Free = FEnvironment.FileOperations->FreeSpaceOf(platform::SplitPath(FDBRealFile).Folder);
    AddLogMessage(NoRoomRefusal(ADatabaseSize, Free.value_or(0)));
    return false;
  }
  LogFileAccessError(Copy.Error);
  if (Copy.Done && !FCheckMode) {
    // The copy is complete but its name may not survive a crash: nothing is changed on such a
    // backup, and the user learns where it is.
    AddLogMessage(texts::SBackupKept + ABackupFile);
  }
  return false;
}

bool TUpdateRun::RecordRunStart(const std::string& ABackupFile) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  const std::string RecordFile = RunRecordFile(FDBRealFile);
  const platform::TFileResult Written =
      Files.WriteFileReplacing(RecordFile, FormatRunRecord(platform::SplitPath(ABackupFile).FileName));
  int Error = Written.Error;
  if (Written.Succeeded()) {
    // Taken while the database's lock still keeps every other process from looking: none can
    // see the record without its lock and take the run for an interrupted one.
    FRunRecordLock = Files.LockAdvisory(RecordFile, Error);
    if (FRunRecordLock) {
      return true;
    }
  }
  // Without a record on disk an interrupted run could not be put right: the database is not
  // touched.
  FUpdateError = true;
  LogFileAccessError(Error);
  if (Written.Done) {
    RemoveRunRecord();
  }
  AddLogMessage(texts::SBackupKept + ABackupFile);
  return false;
}

void TUpdateRun::RemoveRunRecord() {
  const platform::TFileResult Removed = FEnvironment.FileOperations->DeleteFile(RunRecordFile(FDBRealFile));
  if (Removed.Error != 0) {
    LogFileAccessError(Removed.Error);
  }
  if (Removed.Done) {
    FRunRecordLock.reset();
  }
}

void TUpdateRun::RunScriptBlocks() {
  for (std::size_t Index = 0; Index < FPackage.FScriptBlock.size() && !RunStopped(); ++Index) {
    FBlockIndex = Index;
    const auto Started = std::chrono::steady_clock::now();
    RunScriptBlock(Index);
    FReport.BlockMs.push_back(MillisecondsSince(Started));
  }
}

void TUpdateRun::RunScriptBlock(std::size_t AIndex) {
  UpdateIBScript.SetScriptText(FPackage.FScriptBlock[AIndex]);
  // A block that is not committed goes: a stopped one too, so that closing the connection
  // commits none of it.
  db::TIBTransactionScope Transaction(UpdateIBTransaction);
  try {
    AddLogMessage(texts::SRunningBlock + std::to_string(AIndex));
    {
      // A stop cancels the statement that runs, and the executor starts no other.
      const db::TIBCancelOnStop CancelOnStop(UpdateIBDatabase, FStop);
      UpdateIBScript.ExecuteScript();
    }
    if (RunStopped()) {
      return;
    }
    Transaction.Commit();
  } catch (const std::exception& Error) {
    if (FDebugMode) {
      FHost.ShowMessageBox({UpdateIBScript.ScriptText(), texts::SDebugModeError, TMessageIcon::Error,
                              TMessageButtons::Ok, TMessageOwner::Application});
    }
    Transaction.Rollback();
    const auto* EngineError = dynamic_cast<const db::EIBError*>(&Error);
    ReportBlockError(Error.what(), "", EngineError ? EngineError->SQLCode() : 0,
                     EngineError ? EngineError->IBErrorCode() : 0);
    ShowErrorBox(Error, TMessageOwner::Application);
    // Whatever the block did before the error is in the database now: never report such a run
    // as complete.
    FUpdateError = true;
  }
}

void TUpdateRun::FinishUpdate(const std::string& ABackupFile) {
  if (!FUpdateError) {
    // The engine leaves its writes in the system's cache when the database does not force each
    // one to disk: the update must be on disk before the record that could undo it goes. A
    // database that may not be is no update to keep.
    const platform::TFileResult Flushed = FEnvironment.FileOperations->FlushFile(FDBRealFile);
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

void TUpdateRun::RestoreBackup(const std::string& ABackupFile) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  // Our engine has let the database go: a program that opened it since would go on writing to a
  // file that the rename takes from under it.
  auto Lock = Files.LockExclusive(FDBRealFile, Error);
  const auto OwnerBefore = Files.FileOwnerName(FDBRealFile);
  const platform::TFileResult Restore =
      Lock ? Files.ReplaceHeldFile(std::move(Lock), ABackupFile, FDBRealFile) : platform::TFileResult{false, Error};
  if (Restore.Error != 0) {
    LogFileAccessError(Restore.Error);
  }
  if (!Restore.Done) {
    // The record stays: the next start offers to put this backup back.
    FRestoreFailed = true;
    FReport.BackupKept = !platform::IsMissing(Files.InspectFile(ABackupFile));
    AddLogMessage(FReport.BackupKept ? texts::SBackupKept + ABackupFile
                                     : texts::WithName(texts::SBackupMissing, ABackupFile));
    return;
  }
  FReport.BackupKept = false;
  AddLogMessage(texts::SRestored);
  if (const auto Note = OwnerChangeNote(Files, FDBRealFile, OwnerBefore)) {
    AddLogMessage(*Note);
  }
  RemoveRunRecord();
}

void TUpdateRun::OfferBackupDeletion(const std::string& ABackupFile) {
  TMessageBox Question{texts::SDeleteBackupQuestion, std::nullopt, TMessageIcon::Question, TMessageButtons::YesNo,
                       TMessageOwner::Application};
  Question.Question = TRunQuestion::DeleteBackup;
  const auto Answer = FHost.ShowMessageBox(Question);
  if (Answer != TModalResult::Yes) {
    return;
  }
  const platform::TFileResult Deleted = FEnvironment.FileOperations->DeleteFile(ABackupFile);
  if (!Deleted.Done) {
    return;
  }
  FReport.BackupKept = false;
  if (Deleted.Error != 0) {
    LogFileAccessError(Deleted.Error);
  }
  AddLogMessage(texts::SBackupDeleted);
}

void TUpdateRun::LogFileAccessError(int AErrorCode) {
  const std::string Line = texts::SFileAccessError + std::to_string(AErrorCode);
  const auto Meaning = MeaningOfFileError(AErrorCode);
  if (!Meaning) {
    AddLogMessage(Line);
    return;
  }
  // The code alone does not tell a reader of the report why: the report gives both lines.
  ReportError(Line + "; " + *Meaning);
  AddLogMessage(Line);
  AddLogMessage(*Meaning);
}

std::optional<TRunOutcome> TUpdateRun::CheckNoPendingRun(TPendingRunHold& AHold) {
  platform::TFileOperations& Files = *FEnvironment.FileOperations;
  int Error = 0;
  const auto Pending = FindPendingRun(Files, FDBRealFile, Error);
  if (Error != 0) {
    // The record may name the only copy of the old contents: this run would write its own.
    FUpdateError = true;
    LogFileAccessError(Error);
    return TRunOutcome::NothingDone;
  }
  if (!Pending) {
    return std::nullopt;
  }
  HoldRecord(Files, Pending->RecordFile, AHold);
  // The record is written anew by this run: the old one's lock says no more.
  AHold.Record.reset();
  if (AHold.HeldElsewhere) {
    FUpdateError = true;
    AddLogMessage(texts::SRunGoingOnRefused);
    return TRunOutcome::PendingRun;
  }
  if (platform::IsMissing(Files.InspectFile(Pending->BackupFile))) {
    return std::nullopt;
  }
  // Its record must go on naming the old contents: a new run would write its own.
  FUpdateError = true;
  AddLogMessage(texts::WithName(texts::SPendingRunRefused, Pending->BackupFile));
  return TRunOutcome::PendingRun;
}

void TUpdateRun::ReportBlockError(const std::string& AError, const std::string& AStatement, long ASQLCode,
                                  long AEngineCode) {
  FReport.BlockErrors.push_back({FBlockIndex, AStatement, ASQLCode, AEngineCode, AError});
  if (FReport.ErrorStep) {
    return;
  }
  ReportError(AError, ASQLCode, AEngineCode);
  FReport.FailedBlock = FBlockIndex;
  FReport.FailedStatement = AStatement;
}

void TUpdateRun::UpdateIBScriptParseError(const std::string& Error, const std::string& SQLText) {
  ReportBlockError(Error, SQLText, 0, 0);
  AddLogMessage(texts::SParseError + Error + texts::SInSQLText + SQLText);
  FUpdateError = true;
}

void TUpdateRun::UpdateIBScriptExecuteError(const std::string& Error, const std::string& SQLText) {
  if (RunStopped()) {
    return;  // most likely the cancel of the stop itself; the run is undone either way
  }
  ReportBlockError(Error, SQLText, UpdateIBScript.ErrorSQLCode(), UpdateIBScript.ErrorEngineCode());
  AddLogMessage(texts::SExecuteError + Error + texts::SInSQLText + SQLText);
  FUpdateError = true;
}



}  // namespace update
