#pragma once

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowDesign.h"
#include "app/WizardScreen.h"
#include "app/ufrmMain.h"
#include "app/win/WinHandles.h"

namespace app {

// The wizard window in plain Win32: the controls the user sees, laid out at fixed places, and
// the bridge between them and the wizard logic of TfrmMain. Window class "frmMain".
class TfrmMainWindow final : public TWizardScreen {
public:
  explicit TfrmMainWindow(TWizardEnvironment AEnvironment);
  ~TfrmMainWindow() override;
  TfrmMainWindow(const TfrmMainWindow&) = delete;
  TfrmMainWindow& operator=(const TfrmMainWindow&) = delete;

  // True when start-up ended the application (unusable package): the window is never shown.
  [[nodiscard]] bool Terminated() const { return FTerminated; }
  [[nodiscard]] TfrmMain& Wizard() { return *FWizard; }
  // The window; none once it has been destroyed (closed).
  [[nodiscard]] HWND__* Handle() const { return FHandle.get(); }
  // Shows the window and runs the message loop until the application ends; the exit status.
  int Run();

  // TWizardScreen
  void SetActivePage(int APageIndex) override;
  [[nodiscard]] int ActivePage() const override;
  void SetNextEnabled(bool AEnabled) override;
  void SetLabelText(TWizardLabel ALabel, const std::string& AText) override;
  void SetTitleFont(int APointsLarger, bool ABold) override;
  void SetDBFileText(const std::string& AText) override;
  void SetCancelCaption(const std::string& ACaption) override;
  [[nodiscard]] std::optional<std::string> RunOpenDialog() override;
  TModalResult ShowMessageBox(const TMessageBox& ABox) override;
  void AppendLogLine(const std::string& ALine) override;
  void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) override;
  void HideProgress() override;
  void RunOnWindowThread(std::function<void()> ATask) override;
  void CloseWindow() override;
  void Terminate() override;
  [[nodiscard]] TLocaleTimeSettings ReadLocaleTimeSettings() const override;

private:
  // The window procedure and the message loop's helpers, in the window's source files
  // (ufrmMainWindowParts.h): they speak in Windows' own types.
  friend class TWindowMessages;

  void CreateControls();
  void CreateInfoPage();
  void CreateSelectDBPage();
  void CreateUpdatePage();
  void CreateToolsPanel();
  // The logo at the window's DPI.
  void LoadLogo();
  // Fonts, controls, labels and logo at a new DPI of the window; the window's own size is the
  // caller's.
  void ApplyPixelsPerInch(int APixelsPerInch);
  // Every control at its place for the window's DPI, the labels as large as their texts.
  void LayOutControls();
  // Gives a label the height (word-wrapped ones, at their designed width) or the size (the
  // others) its text needs.
  void FitLabel(HWND__* ALabel, bool AWrapped);
  // Keeps the keyboard usable: the focus on a visible, enabled control of the window, the
  // page's own control when the one that had it can no longer hold it.
  void KeepFocusInside();
  // The control a person starts from on the page shown: Next on the first page, the path box on
  // the selection page, the log on the update page (where Enter starts nothing).
  [[nodiscard]] HWND__* PageFocusControl() const;
  // Puts the focus on AControl, now if the window is the active one, else when it is activated
  // again (a box or dialog of the wizard's in front of it).
  void MoveFocusTo(HWND__* AControl);
  // The window activated again: the focus back where it was, or where it was sent meanwhile.
  void RestoreFocus();
  // A visible, enabled control of the window.
  [[nodiscard]] bool CanHoldFocus(HWND__* AControl) const;
  // On the window's thread, one queued task per wake, so that the system's messages (input,
  // paint, other threads' sent ones) get their turn between tasks; a modal loop that a task
  // opens goes on with the tasks after it.
  void RunNextTask();
  // Posts a wake for the waiting tasks unless one is on its way; under FTasksMutex.
  void WakeForTasks();
  // Puts the lines added since the last time into the log.
  void WriteLog();
  // The window is going: tasks queued from now on are dropped, and so are the waiting ones.
  void DropTasks();

  // Declared first: COM (the picture decoder, the file dialog's shell objects) outlives the rest.
  win::TComApartment FComApartment;
  win::TFont FFont;
  win::TFont FTitleFont;
  win::TBitmap FLogo;
  int FFontPoints = 8;
  int FTitlePointsLarger = 0;
  bool FTitleBold = false;
  // The window's, that the fonts, the controls and the logo are made for.
  int FPixelsPerInch = DesignPixelsPerInch;
  // Tasks for the window's thread from any thread, in their order, and the window that is woken
  // for them (none once it is going). Under FTasksMutex. Declared before the window, whose end
  // drops them.
  std::mutex FTasksMutex;
  std::deque<std::function<void()>> FTasks;
  HWND__* FTaskWindow = nullptr;
  bool FTasksWakePosted = false;  // a wake is on its way: one at a time, however many tasks wait
  // Declared after the fonts and the picture, so that the controls using them go first.
  win::TWindow FHandle;

  // Each control made with its design, which says where it stands at 96 DPI, whatever the
  // window's DPI.
  struct TDesignedControl {
    HWND__* Control;
    TControlId Id;
  };
  std::vector<TDesignedControl> FDesignedControls;

  HWND__* UpdateLogo_Image = nullptr;
  HWND__* UpdatePages_Notebook = nullptr;
  std::array<HWND__*, 3> FPages{};  // INFO, SELECTDB, UPDATE
  HWND__* AppTitle_Label = nullptr;
  HWND__* DBVersionInfo_Label = nullptr;
  HWND__* SelectDB_Label = nullptr;
  HWND__* SelectDB_ButtonEdit = nullptr;
  HWND__* SelectDB_Edit = nullptr;
  HWND__* SelectDB_EllipsisButton = nullptr;
  HWND__* UpdateLog_Label = nullptr;
  HWND__* Backup_ProgressBar = nullptr;
  HWND__* UpdateLog_Memo = nullptr;
  HWND__* UpdateTools_Panel = nullptr;
  HWND__* Next_Button = nullptr;
  HWND__* Cancel_Button = nullptr;
  HWND__* DebugMode_Label = nullptr;

  int FActivePage = 0;
  // The control that had the focus when the window went inactive, or that is to have it once
  // the window is active again.
  HWND__* FSavedFocus = nullptr;
  bool FTerminated = false;
  bool FRunning = false;  // the message loop of Run() is turning
  int FOpenBoxes = 0;     // boxes of the wizard's on the screen
  // Log lines that a task adds go into the log once the task is over, all in one: each update
  // of the edit control costs as much as a repaint, and a run tells several lines at a time.
  std::wstring FPendingLog;
  bool FWritingLog = false;            // the log's scrolling is the window's own, not the user's
  bool FLogScrolledSideways = false;   // by the user, in this run: new lines keep that view
  int FTasksRunning = 0;  // nested when a task's box or dialog runs tasks of its own
  // An exception that left a message handler: carried over the system's code that called the
  // handler and rethrown by the loop that dispatched the message.
  std::exception_ptr FPendingError;

  std::unique_ptr<TfrmMain> FWizard;
};

// Starts the program: loads the client library, creates the window and runs the message loop.
// Returns the exit status.
struct TStartOptions {
  const package::TResourceSource& Resources;
  std::vector<std::string> Arguments;  // without the program's own name
  std::string ExecutablePath;
  std::vector<std::string> ClientLibraryNames = db::ClientLibraryNames;
};
int RunWizard(const TStartOptions& AOptions);

// Where the program at AExecutablePath looks for the client library: its own folder, the search
// path and the installed server's folder (db::WindowsClientLibraryCandidates).
[[nodiscard]] std::vector<std::string> ProgramClientLibraryNames(const std::string& AExecutablePath);

// The window over a loaded (or, in tests, absent) client library until the application ends;
// the exit status.
int RunWindow(TWizardEnvironment AEnvironment);

// The program: the command line and the executable's path from Windows, then the wizard.
int RunProgram(const package::TResourceSource& AResources);

}  // namespace app
