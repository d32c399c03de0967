#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/UpdateLog.h"
#include "app/WindowThread.h"
#include "app/WizardScreen.h"
#include "db/IBDatabase.h"
#include "package/UpdatePackage.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "update/IBScript.h"

namespace app {

// What the wizard is started with.
struct TWizardEnvironment {
  const package::TResourceSource& Resources;
  std::shared_ptr<const db::TIBClientLibrary> ClientLibrary;
  std::vector<std::string> Arguments;  // the command line without the program's own name
  std::string ExecutablePath;
  std::function<platform::TLocalDateTime()> Clock = platform::GetLocalDateTime;
  std::shared_ptr<platform::TFileOperations> FileOperations = std::make_shared<platform::TSystemFileOperations>();
};

// What the last update run came to, or the choice of a database whose earlier run had been
// interrupted: for callers that report it, as the unattended run does in its exit status.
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

inline constexpr int InfoPage = 0;
inline constexpr int SelectDBPage = 1;
inline constexpr int UpdatePage = 2;

// The wizard: all state of one program run and the logic behind the window. The window shows
// what this object tells it through TWizardScreen and forwards the user's actions to the
// handlers below, all on the window's thread; nothing here depends on a GUI toolkit. The update
// run goes on a thread of its own, so that the window answers the user all through it.
class TfrmMain {
public:
  TfrmMain(TWizardScreen& AScreen, TWizardEnvironment AEnvironment);
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Event handlers of the window.
  void FormCreate();
  void Next_ButtonClick();
  void SelectDB_ButtonEditPropertiesButtonClick(int AButtonIndex);
  void Cancel_ButtonClick();
  void FormCloseQuery(bool& CanClose);
  void FormDestroy();
  // The system announced changed regional settings.
  void SettingsChanged();

  // Runs one event handler; an exception escaping it is shown by the application's default
  // error display and ends the handler, the window stays open.
  void RunHandler(const std::function<void()>& AHandler);
  void ShowApplicationException(const std::exception& AError);

  // Update package.
  bool LoadUpdateInfo();

  // Connection and checks.
  bool DataBaseConnect(const std::string& ADataBaseFile);
  void DataBaseDisconnect();
  bool CheckDBTables(const std::vector<std::string>& ATables) const;
  bool LoadDBSysVar();
  bool CheckDBVersion(std::uint16_t AMajorVersion, std::uint16_t AMinorVersion,
                      std::uint16_t ABuildVersion) const;

  // Update run.
  bool DataBaseUpdate();
  void UpdateIBScriptParseError(update::TIBScript& Sender, const std::string& Error, const std::string& SQLText,
                                std::size_t LineIndex);
  void UpdateIBScriptExecuteError(update::TIBScript& Sender, const std::string& Error, const std::string& SQLText,
                                  std::size_t LineIndex, bool& Ignore);

  // Update log.
  void AddLogMessage(const std::string& AMessage);

  // State, read-only for the window and for tests.
  [[nodiscard]] bool DebugMode() const { return FDebugMode; }
  [[nodiscard]] bool GeneralUpdInfo() const { return FGeneralUpdInfo; }
  [[nodiscard]] const std::string& UpdTitle() const { return FUpdTitle; }
  [[nodiscard]] const std::string& UpdDescription() const { return FUpdDescription; }
  [[nodiscard]] const package::TEBDataVaseVersion& FromBDVer() const { return FFromBDVer; }
  [[nodiscard]] const package::TEBDataVaseVersion& ToBDVer() const { return FToBDVer; }
  [[nodiscard]] const package::TEBDataVaseVersion& ReadDBVer() const { return FReadDBVer; }
  [[nodiscard]] const std::vector<std::string>& DBVerifTables() const { return FDBVerifTables; }
  [[nodiscard]] const std::string& DBFileName() const { return FDBFileName; }
  [[nodiscard]] bool UpdateError() const { return FUpdateError; }
  [[nodiscard]] bool UpdateComplete() const { return FUpdateComplete; }
  // An update run has started and its end has not reached the window's thread yet.
  [[nodiscard]] bool UpdateRunning() const { return FUpdateRunning; }
  // Read on the window's thread once the run has ended.
  [[nodiscard]] TRunOutcome RunOutcome() const { return FRunOutcome; }
  [[nodiscard]] const package::TStringArray& ScriptBlock() const { return FScriptBlock; }
  [[nodiscard]] db::TIBDatabase& Database() { return UpdateIBDatabase; }
  [[nodiscard]] update::TIBScript& Script() { return UpdateIBScript; }

private:
  void ShowStartPage();
  // Next on the selection page: the update run, on its own thread.
  void StartUpdate();
  // On the window's thread, once the run's thread is over.
  void EndUpdate(bool AComplete, const std::exception_ptr& AEscaped);
  // Asks the run to stop and to give the database back as it was; on the window's thread.
  void StopUpdate();
  // On the run's thread: whether the user stopped the run; the first time, says so in the log.
  bool RunStopped();
  // A run whose backup still waits to be put back or discarded: no new run may take its place.
  bool CheckNoPendingRun();
  // Once the run has finished: what it came to, from its flags.
  [[nodiscard]] TRunOutcome OutcomeOfRun() const;
  // Looks up the file that the chosen name stands for, into FDBRealFile; logged where the two
  // differ.
  platform::TFileFacts ResolveDatabaseFile();
  // Whether the run may back that file up: refusals are logged.
  bool CheckDatabaseFile(const platform::TFileFacts& AFacts);
  // Whether the database's name and every block reach the engine whole in the character set they
  // go in; the first character that cannot is refused with a line.
  bool CheckTextsCanBeSent();
  // ADatabaseSize: for the line that says the folder has no room for the copy. ALock: the
  // database's lock, held from before the copy until the run's record is written and held too.
  bool MakeBackup(const std::string& ABackupFile, std::uint64_t ADatabaseSize,
                  std::unique_ptr<platform::TFileLock>& ALock);
  bool RecordRunStart(const std::string& ABackupFile);
  void RemoveRunRecord();
  void RunOnDatabase(const std::string& ADataBaseFile);
  void RunScriptBlocks();
  void RunScriptBlock(std::size_t AIndex);
  void FinishUpdate(const std::string& ABackupFile);
  void RestoreBackup(const std::string& ABackupFile);
  void OfferBackupDeletion(const std::string& ABackupFile);
  void LogFileAccessError(int AErrorCode);
  // A run of this database that never ended: offered to be undone when the database is chosen.
  void CheckInterruptedUpdate();
  // ADatabaseLock: held since the pending run was found; none when it could not be had, for
  // ALockError.
  void RestoreInterruptedUpdate(const std::string& ABackupFile, const std::string& ARecordFile,
                                std::unique_ptr<platform::TFileLock> ADatabaseLock, int ALockError);
  // The user declined to put a pending backup back: discard it, or keep it and the record.
  void OfferPendingBackupDeletion(const std::string& ABackupFile, const std::string& ARecordFile);
  // What a run ended at the wrong instant (or a power cut) may leave beside the database: the
  // temporary files of its backup copy and of its record. Removed only while no program has the
  // database open, and only files of the names the wizard itself makes.
  void RemoveLeftovers();
  void ShowFileAccessError(int AErrorCode);
  void ShowInformation(const std::string& AText);
  void ShowErrorBox(const std::exception& AError, TMessageOwner AOwner);

  TWindowThreadScreen FScreen;
  TWizardEnvironment FEnvironment;
  TLocaleTimeSettings FLocaleTimeSettings;

  bool FDebugMode = false;
  bool FGeneralUpdInfo = false;
  std::string FUpdTitle;
  std::string FUpdDescription;
  package::TEBDataVaseVersion FFromBDVer;
  package::TEBDataVaseVersion FToBDVer;
  package::TEBDataVaseVersion FReadDBVer;
  std::vector<std::string> FDBVerifTables;
  std::string FDBFileName;
  // The file that FDBFileName names, symbolic links resolved: what the backup, the record, the
  // restore and the clean-up work beside.
  std::string FDBRealFile;
  bool FUpdateError = false;
  bool FUpdateComplete = false;
  package::TStringArray FScriptBlock;
  // The window's thread only.
  bool FUpdateRunning = false;
  bool FCloseAfterUpdate = false;  // the user confirmed closing while the run was going on
  // The run's thread only, until the window's thread has joined it.
  bool FStopLogged = false;
  bool FRestoreFailed = false;  // the run failed and its backup could not be put back
  bool FDatabaseRefused = false;  // the database did not pass the checks: no block ran
  TRunOutcome FRunOutcome = TRunOutcome::None;
  // Held by the run while its record exists, so that another process takes it for a run going
  // on; the run's thread only.
  std::unique_ptr<platform::TFileLock> FRunRecordLock;
  std::stop_source FRunStop;
  std::thread FRunThread;

  // Declared in this order so that they are destroyed query first, database last.
  db::TIBDatabase UpdateIBDatabase;
  db::TIBTransaction UpdateIBTransaction;
  db::TIBQuery UpdateIBQuery;
  update::TIBScript UpdateIBScript;
};

}  // namespace app
