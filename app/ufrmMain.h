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
#include "update/UpdateRun.h"

namespace app {

// What the wizard is started with.
struct TWizardEnvironment {
  const package::TResourceSource& Resources;
  std::shared_ptr<const db::TIBClientLibrary> ClientLibrary;
  std::vector<std::string> Arguments;  // the command line without the program's own name
  std::string ExecutablePath;
  std::function<platform::TLocalDateTime()> Clock = platform::GetLocalDateTime;
  std::shared_ptr<platform::TFileOperations> FileOperations = std::make_shared<platform::TSystemFileOperations>();
  // For tests that hold the run at one of its instants.
  std::function<void(update::TRunPausePoint)> PausePoint = nullptr;
};

using update::TRunOutcome;

inline constexpr int InfoPage = 0;
inline constexpr int SelectDBPage = 1;
inline constexpr int UpdatePage = 2;

// The wizard: the window's state and the logic behind it. The window shows what this object tells
// it through TWizardScreen and forwards the user's actions to the handlers below, all on the
// window's thread; nothing here depends on a GUI toolkit. The update run itself is the run's own
// (update::TUpdateRun); it goes on a thread of its own, so that the window answers the user all
// through it.
class TfrmMain final : private update::TUpdateRunHost {
public:
  TfrmMain(TWizardScreen& AScreen, TWizardEnvironment AEnvironment);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Event handlers of the window.
  void FormCreate();
  void Next_ButtonClick();
  void SelectDB_ButtonEditPropertiesButtonClick();
  void Cancel_ButtonClick();
  void FormCloseQuery(bool& CanClose);
  // The system announced changed regional settings.
  void SettingsChanged();

  // Runs one event handler; an exception escaping it is shown by the application's default
  // error display and ends the handler, the window stays open.
  void RunHandler(const std::function<void()>& AHandler);
  void ShowApplicationException(const std::exception& AError) override;

  // Update log.
  void AddLogMessage(const std::string& AMessage) override;

  // State, read-only for the window and for tests.
  [[nodiscard]] bool DebugMode() const { return FDebugMode; }
  [[nodiscard]] bool GeneralUpdInfo() const { return FRun.Package().FGeneralUpdInfo; }
  [[nodiscard]] const std::string& DBFileName() const { return FRun.DBFileName(); }
  [[nodiscard]] bool UpdateComplete() const { return FUpdateComplete; }
  // An update run has started and its end has not reached the window's thread yet.
  [[nodiscard]] bool UpdateRunning() const { return FUpdateRunning; }
  // Read on the window's thread once the run has ended.
  [[nodiscard]] TRunOutcome RunOutcome() const { return FRunOutcome; }
  [[nodiscard]] update::TUpdateRun& Run() { return FRun; }

private:
  void ShowStartPage();
  // Next on the selection page: the update run, on its own thread.
  void StartUpdate();
  // On the window's thread, once the run's thread is over.
  void EndUpdate(bool AComplete, const std::exception_ptr& AEscaped);
  // Asks the run to stop and to give the database back as it was; on the window's thread.
  void StopUpdate();

  // update::TUpdateRunHost, from the run's thread as from the window's.
  void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) override;
  void HideProgress() override;
  TModalResult ShowMessageBox(const TMessageBox& ABox) override;

  TWindowThreadScreen FScreen;
  TWizardEnvironment FEnvironment;
  TLocaleTimeSettings FLocaleTimeSettings;
  bool FDebugMode = false;
  // The window's thread only.
  bool FUpdateRunning = false;
  bool FUpdateComplete = false;
  bool FCloseAfterUpdate = false;  // the user confirmed closing while the run was going on
  TRunOutcome FRunOutcome = TRunOutcome::None;
  std::stop_source FRunStop;
  // Declared before the thread, which uses it, so that the thread is joined first.
  update::TUpdateRun FRun;
  std::thread FRunThread;
};

}  // namespace app
