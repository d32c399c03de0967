#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "db/DatabaseHeader.h"
#include "db/IBDatabase.h"
#include "package/UpdatePackage.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "update/IBScript.h"
#include "update/RunHost.h"

namespace update {

// What the last update run came to, or the choice of a database whose earlier run had been
// interrupted.
enum class TRunOutcome {
  None,                 // no run yet, and nothing pending on the chosen database
  Updated,              // the update is in the database
  NothingDone,          // refused or not backed up: the database as it was
  Failed,               // the update failed and the backup is back: the database as it was
  NotRestored,          // failed, and the backup could not be put back: the log says where it is
  Stopped,              // stopped by the user, the database as it was
  PendingRun,           // an interrupted run's backup waits: no run may start
  InterruptedRestored,  // the interrupted run's backup was put back
};

// The steps of a run, in their order; a check takes the same ones on its copy.
enum class TRunStep {
  Look,    // the chosen file looked at, its pending run and every refusal before a copy
  Copy,    // the backup, or the check's copy
  Checks,  // the engine attached, the client database's tables and version checked
  Blocks,  // the script's blocks
  Finish,  // the restore or the backup's fate
};

// An error of a block: the block, the statement (or the text that could not be cut into
// statements), the engine's codes (0 where it gave none) and its text.
struct TBlockError {
  std::size_t Block = 0;
  std::string Statement;
  long SQLCode = 0;
  long EngineErrorCode = 0;
  std::string Text;
};

// What a run came to, in the detail that a report of it needs.
struct TRunReport {
  TRunOutcome Outcome = TRunOutcome::None;
  bool Check = false;       // a check on a copy, not an update
  std::string BackupFile;   // the run's backup; empty when none was made
  bool BackupKept = false;  // still on disk when the run ended
  // Whether the backup or the check's copy shares the database's blocks; none when none was made.
  std::optional<bool> Cloned;
  // The chosen database's real file, its size and its first page; none for what is no database.
  std::string RealFile;
  std::optional<std::uint64_t> Size;
  std::optional<db::TDatabaseHeader> Header;
  // The step in which the first error came, and its text: a refusal's line, a file's error, the
  // engine's message (with its codes, 0 where it gave none). For an error in a block: the
  // block, and the statement (or the text that could not be cut into statements).
  std::optional<TRunStep> ErrorStep;
  std::string ErrorText;
  long SQLCode = 0;
  long EngineErrorCode = 0;
  std::optional<std::size_t> FailedBlock;
  std::string FailedStatement;
  // Every block's errors, in their order: the blocks after a failed one still run.
  std::vector<TBlockError> BlockErrors;
  // Milliseconds each step took; none for a step the run did not come to.
  std::optional<std::int64_t> LookMs;
  std::optional<std::int64_t> CopyMs;
  std::optional<std::int64_t> ChecksMs;
  std::vector<std::int64_t> BlockMs;
};

// The instants of a run at which only the run's record, held by the run, tells another program
// that the run is going on: its own lock on the database has gone and the engine does not hold
// the file yet, or the engine has let it go and the record has not.
enum class TRunPausePoint { BeforeEngineAttach, AfterEngineDetach };

struct TUpdateRunEnvironment {
  const package::TResourceSource& Resources;
  std::shared_ptr<const db::TIBClientLibrary> ClientLibrary;
  std::function<platform::TLocalDateTime()> Clock = platform::GetLocalDateTime;
  std::shared_ptr<platform::TFileOperations> FileOperations = std::make_shared<platform::TSystemFileOperations>();
  // Called on the run's thread at each of those instants; for tests that hold a run there.
  std::function<void(TRunPausePoint)> PausePoint = nullptr;
};

struct TPendingRun;
struct TPendingRunHold;

// One update of one database file, as the user asks for it through a host: the package, the
// chosen file and its pending run, the backup beside it, the checks of the client database, the
// script's blocks, and the restore or the backup's fate. The database file never leaves its name:
// the backup is a copy made beside it, a record names that backup while the run may change the
// database, and a failed run puts the backup back over the database in one atomic step. Whatever
// stops the program, the database's old contents stay either under its own name or in the backup
// that the record or the log names; the next choice of the database offers to put back the backup
// of a run that never ended.
class TUpdateRun {
public:
  TUpdateRun(TUpdateRunHost& AHost, TUpdateRunEnvironment AEnvironment);
  // Closes a connection left open by an exception, committing its transaction, as the database
  // component does when it goes away.
  ~TUpdateRun();
  TUpdateRun(const TUpdateRun&) = delete;
  TUpdateRun& operator=(const TUpdateRun&) = delete;

  // The package; whether it can be used.
  bool LoadUpdateInfo();
  [[nodiscard]] const package::TUpdatePackage& Package() const { return FPackage; }
  // A failing block shows its text before its error.
  void SetDebugMode(bool ADebugMode) { FDebugMode = ADebugMode; }
  // Every step of a run on a temporary copy of the database, which is not changed: no backup, no
  // record, no question about an interrupted run. The copy is removed at the end.
  void SetCheckMode(bool ACheckMode) { FCheckMode = ACheckMode; }

  // The database the user chose: an interrupted run of it is offered to be undone, and leftovers
  // of a run that ended at the wrong instant are removed.
  void SelectDatabase(const std::string& ADataBaseFile);
  [[nodiscard]] const std::string& DBFileName() const { return FDBFileName; }
  // After SelectDatabase: false when a run of the chosen database must not start, since another
  // program's run is going on or an interrupted run's backup still waits.
  [[nodiscard]] bool RunMayStart() const { return FRunMayStart; }

  // The run on the chosen database; AStop ends it and gives the database back as it was. False
  // when the run was refused before its backup, failed or was stopped; true when the update is in
  // the database, and also when the checks after attaching refused the database and no block ran.
  // RunOutcome tells which.
  bool DataBaseUpdate(std::stop_token AStop = {});
  [[nodiscard]] TRunOutcome RunOutcome() const { return FRunOutcome; }
  [[nodiscard]] bool UpdateError() const { return FUpdateError; }
  // The last run's, once DataBaseUpdate has returned.
  [[nodiscard]] const TRunReport& Report() const { return FReport; }

  // The steps on the database, open to tests.
  bool DataBaseConnect(const std::string& ADataBaseFile);
  void DataBaseDisconnect();
  bool CheckDBTables(const std::vector<std::string>& ATables) const;
  bool LoadDBSysVar();
  bool CheckDBVersion(std::uint16_t AMajorVersion, std::uint16_t AMinorVersion,
                      std::uint16_t ABuildVersion) const;
  [[nodiscard]] const package::TEBDataVaseVersion& ReadDBVer() const { return FReadDBVer; }
  [[nodiscard]] db::TIBDatabase& Database() { return UpdateIBDatabase; }
  [[nodiscard]] TIBScript& Script() { return UpdateIBScript; }

  void AddLogMessage(const std::string& AMessage);

private:
  // The run's steps, from the look at the chosen file to the backup's fate.
  TRunOutcome RunOnce();
  // The engine's count of the shadows it dropped, from the file's header; none when unreadable.
  [[nodiscard]] std::optional<std::uint32_t> ShadowEventsOf(const std::string& ADataBaseFile) const;
  // The refusal of an attached database with shadows, or none. AEventsBefore: the count before
  // the attach, for a check's copy.
  [[nodiscard]] std::optional<std::string> ShadowRefusal(const std::string& ADataBaseFile,
                                                         std::optional<std::uint32_t> AEventsBefore);
  // The check's steps after the refusals: the copy, and the run's steps on it.
  TRunOutcome CheckOnCopy(std::uint64_t ADatabaseSize, TPendingRunHold& AHold);
  // The step that begins now: the one before it is timed.
  void BeginStep(TRunStep AStep);
  // Every refusal of the chosen file and of the package's texts that comes before anything is
  // made beside the database: each is logged, the first one ends the run.
  bool CheckBeforeBackup(const platform::TFileFacts& AFacts);
  // Whether this user may write the database, make files in its folder, and use the engine's lock
  // folder: a refusal names what is missing.
  bool CheckRights(const platform::TFileFacts& AFacts);
  // Whether the run has been asked to stop; the first time, says so in the log.
  bool RunStopped();
  // A run whose backup still waits to be put back or discarded, or whose record cannot be read: no
  // new run may take its place. None when the run may go on; otherwise what the run comes to.
  std::optional<TRunOutcome> CheckNoPendingRun(TPendingRunHold& AHold);
  [[nodiscard]] TRunOutcome OutcomeOfRun() const;
  // Looks up the file that the chosen name stands for, into FDBRealFile; logged where the two
  // differ.
  platform::TFileFacts ResolveDatabaseFile();
  // Whether the run may back that file up: refusals are logged.
  bool CheckDatabaseFile(const platform::TFileFacts& AFacts);
  // Whether the database's name and every block reach the engine whole in the character set they
  // go in; the first character that cannot is refused with a line.
  bool CheckTextsCanBeSent();
  // ADatabaseSize: for the line that says the folder has no room for the copy. AHold: the
  // database's lock (or why there is none), held from before the copy until the run's record is
  // written and held too.
  bool MakeBackup(const std::string& ABackupFile, std::uint64_t ADatabaseSize, const TPendingRunHold& AHold);
  bool RecordRunStart(const std::string& ABackupFile);
  void RemoveRunRecord();
  // AOnAttached: called once the engine has the file open and the checks are done, whatever
  // they came to.
  void RunOnDatabase(const std::string& ADataBaseFile, const std::function<void()>& AOnAttached = nullptr);
  // RunOnDatabase unless the run is stopped; an error that escapes it fails the run.
  void RunOnDatabaseGuarded(const std::string& ADataBaseFile, const std::function<void()>& AOnAttached = nullptr);
  void RunScriptBlocks();
  void RunScriptBlock(std::size_t AIndex);
  void FinishUpdate(const std::string& ABackupFile);
  void RestoreBackup(const std::string& ABackupFile);
  void OfferBackupDeletion(const std::string& ABackupFile);
  // The code's line and, for a common code, a line of what it means; the report takes both as one.
  void LogFileAccessError(int AErrorCode);
  void Pause(TRunPausePoint APoint) const;
  // A run of this database that never ended: offered to be undone.
  void CheckInterruptedUpdate();
  // The pending run that the database's record names; a record that cannot be read is shown, and
  // no run may start.
  std::optional<TPendingRun> FindPendingRunOnChoice();
  // ADatabaseLock: held since the pending run was found; none when it could not be had, for
  // ALockError.
  void RestoreInterruptedUpdate(const std::string& ABackupFile, const std::string& ARecordFile,
                                std::unique_ptr<platform::TFileLock> ADatabaseLock, int ALockError);
  // The user declined to put a pending backup back: discard it, or keep it and the record.
  void OfferPendingBackupDeletion(const std::string& ABackupFile, const std::string& ARecordFile);
  // What a run ended at the wrong instant (or a power cut) may leave beside the database: the
  // temporary files of its backup copy and of its record. Removed only while no program has the
  // database open, and only files of the names the run itself makes.
  void RemoveLeftovers();
  // The code and what it means in one box.
  void ShowFileAccessError(int AErrorCode);
  void ShowInformation(const std::string& AText);
  void ShowErrorBox(const std::exception& AError, TMessageOwner AOwner);
  // The first error of a run goes into the report, with the step it came in.
  void ReportError(const std::string& AText, long ASQLCode = 0, long AEngineCode = 0);
  void UpdateIBScriptParseError(const std::string& Error, const std::string& SQLText);
  void UpdateIBScriptExecuteError(const std::string& Error, const std::string& SQLText);
  // Every error of the run's blocks goes into the report; the first one is the run's error.
  void ReportBlockError(const std::string& AError, const std::string& AStatement, long ASQLCode, long AEngineCode);

  TUpdateRunHost& FHost;
  TUpdateRunEnvironment FEnvironment;
  package::TUpdatePackage FPackage;
  bool FDebugMode = false;
  bool FCheckMode = false;
  package::TEBDataVaseVersion FReadDBVer;
  std::string FDBFileName;
  // The file that FDBFileName names, symbolic links resolved: what the backup, the record, the
  // restore and the clean-up work beside.
  std::string FDBRealFile;
  bool FRunMayStart = true;
  bool FUpdateError = false;
  bool FStopLogged = false;
  bool FRestoreFailed = false;  // the run failed and its backup could not be put back
  bool FDatabaseRefused = false;  // the database did not pass the checks: no block ran
  TRunOutcome FRunOutcome = TRunOutcome::None;
  TRunReport FReport;
  std::size_t FBlockIndex = 0;  // the block that runs
  TRunStep FStep = TRunStep::Look;
  std::chrono::steady_clock::time_point FStepStarted;
  std::stop_token FStop;
  // Held by the run while its record exists, so that another process takes it for a run going
  // on.
  std::unique_ptr<platform::TFileLock> FRunRecordLock;

  // Declared in this order so that they are destroyed query first, database last.
  db::TIBDatabase UpdateIBDatabase;
  db::TIBTransaction UpdateIBTransaction;
  db::TIBQuery UpdateIBQuery;
  TIBScript UpdateIBScript;
};

}  // namespace update
