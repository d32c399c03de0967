// The window and its messages: its classes, the window procedure and the commands of its
// buttons, the message loop, and the tasks that other threads hand to the window's thread.

#include "app/win/ufrmMainWindowParts.h"

#include <commctrl.h>

#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "app/Texts.h"
#include "app/win/LocaleSettings.h"
#include "app/win/WindowResources.h"

namespace app {
namespace {

using win::IdOf;
using win::SetText;
using win::Widen;

// Posted to the window: a task of RunOnWindowThread waits.
constexpr UINT RunTasksMessage = WM_APP + 1;

constexpr const wchar_t* MainWindowClass = L"frmMain";

LRESULT CALLBACK ContainerProcedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    // What a multi-line edit asks of its "dialog" for Tab, Enter and Escape: the window's to
    // answer, not a container's (which would close itself on WM_CLOSE).
    case WM_NEXTDLGCTL:
    case DM_GETDEFID:
    case WM_CLOSE:
      return SendMessageW(GetParent(AWindow), AMessage, AWParam, ALParam);
    default:
      return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  }
}

HICON LoadIconAt(HINSTANCE AInstance, int AWidthMetric, int AHeightMetric) {
  return static_cast<HICON>(LoadImageW(AInstance, MAKEINTRESOURCEW(DBUPDATE_ICON_RESOURCE), IMAGE_ICON,
                                       GetSystemMetrics(AWidthMetric), GetSystemMetrics(AHeightMetric),
                                       LR_DEFAULTCOLOR));
}

}  // namespace

void TWindowMessages::RegisterClasses() {
  const HINSTANCE Instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW Existing{};
  Existing.cbSize = sizeof(Existing);
  const auto Register = [&](const wchar_t* AName, WNDPROC AProcedure) {
    if (GetClassInfoExW(Instance, AName, &Existing)) {
      return;  // an earlier window of this process registered it
    }
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.lpfnWndProc = AProcedure;
    Class.hInstance = Instance;
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512)));  // IDC_ARROW
    Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    Class.lpszClassName = AName;
    if (AProcedure == &MainProcedure) {
      // The program's icon at the sizes of the title bar and of Alt+Tab; none in a program
      // without it.
      Class.hIcon = LoadIconAt(Instance, SM_CXICON, SM_CYICON);
      Class.hIconSm = LoadIconAt(Instance, SM_CXSMICON, SM_CYSMICON);
    }
    if (RegisterClassExW(&Class) == 0) {
      throw std::runtime_error("The window class cannot be registered");
    }
  };
  Register(MainWindowClass, &MainProcedure);
  Register(win::ContainerClass, &ContainerProcedure);
}

void TWindowMessages::Dispatch(TfrmMainWindow& AWindow, MSG& AMessage) {
  if (HandleWindowKey(AWindow, AMessage)) {
    return;
  }
  if (AWindow.Handle() != nullptr && IsDialogMessageW(AWindow.Handle(), &AMessage)) {
    return;
  }
  TranslateMessage(&AMessage);
  DispatchMessageW(&AMessage);
}

void TWindowMessages::RethrowPendingError(TfrmMainWindow& AWindow) {
  if (AWindow.FPendingError) {
    std::rethrow_exception(std::exchange(AWindow.FPendingError, nullptr));
  }
}

LRESULT CALLBACK TWindowMessages::MainProcedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(ALParam);
    SetWindowLongPtrW(AWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Window = reinterpret_cast<TfrmMainWindow*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
  if (Window == nullptr) {
    return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  }
  try {
    return HandleMessage(*Window, AWindow, AMessage, AWParam, ALParam);
  } catch (...) {
    // No exception may cross the system's code between here and the loop.
    Window->FPendingError = std::current_exception();
    return 0;
  }
}

LRESULT TWindowMessages::HandleMessage(TfrmMainWindow& AWindow, HWND AHandle, UINT AMessage, WPARAM AWParam,
                                       LPARAM ALParam) {
  switch (AMessage) {
    case WM_COMMAND:
      if (HIWORD(AWParam) == BN_CLICKED) {
        HandleCommand(AWindow, LOWORD(AWParam));
        return 0;
      }
      break;
    case DM_GETDEFID:
      return MAKELRESULT(IdOf(TControlId::Next_Button), DC_HASDEFID);
    case WM_NEXTDLGCTL: {
      const HWND Target = LOWORD(ALParam) != 0 ? reinterpret_cast<HWND>(AWParam)
                                               : GetNextDlgTabItem(AHandle, GetFocus(), AWParam != 0);
      if (Target != nullptr) {
        SetFocus(Target);
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // A read-only edit asks as a static does; the log reads on the face colour of buttons.
      if (reinterpret_cast<HWND>(ALParam) == AWindow.UpdateLog_Memo) {
        const auto Context = reinterpret_cast<HDC>(AWParam);
        SetTextColor(Context, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(Context, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_ACTIVATE:
      // A plain window, unlike a dialog, forgets its focused control when it goes inactive
      // (a box, another program): kept here and given back.
      if (LOWORD(AWParam) == WA_INACTIVE) {
        const HWND Focus = GetFocus();
        if (Focus != nullptr && IsChild(AHandle, Focus)) {
          AWindow.FSavedFocus = Focus;
        }
      } else {
        AWindow.RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      AWindow.KeepFocusInside();
      return 0;
    case WM_SETTINGCHANGE:
      if (ALParam != 0 && _wcsicmp(reinterpret_cast<const wchar_t*>(ALParam), L"intl") == 0 && AWindow.FWizard) {
        AWindow.FWizard->RunHandler([&] { AWindow.FWizard->SettingsChanged(); });
      }
      break;
    case WM_CLOSE: {
      bool CanClose = true;
      if (AWindow.FWizard) {
        AWindow.FWizard->RunHandler([&] { AWindow.FWizard->FormCloseQuery(CanClose); });
      }
      if (CanClose) {
        DestroyWindow(AHandle);
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI, or that monitor's scale changed: everything at the
      // new scale, the window where the system suggests (its size fits the scaled client area).
      AWindow.ApplyPixelsPerInch(HIWORD(AWParam));
      const RECT& Suggested = *reinterpret_cast<const RECT*>(ALParam);
      SetWindowPos(AHandle, nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
                   Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case RunTasksMessage:
      AWindow.RunNextTask();
      return 0;
    case WM_DESTROY:
      AWindow.WriteLog();  // the log as complete as the run made it, to its last moment
      AWindow.DropTasks();
      // Only the loop of Run() ends with the window: one destroyed outside it (never shown,
      // or a test's) leaves no quit message for whoever turns the next loop.
      if (AWindow.FRunning) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(AHandle, GWLP_USERDATA, 0);
      static_cast<void>(AWindow.FHandle.release());  // gone already: nothing left to destroy
      break;
    default:
      break;
  }
  return DefWindowProcW(AHandle, AMessage, AWParam, ALParam);
}

void TWindowMessages::HandleCommand(TfrmMainWindow& AWindow, int AId) {
  if (!AWindow.FWizard) {
    return;
  }
  TfrmMain& Wizard = *AWindow.FWizard;
  switch (AId) {
    case IDOK:  // the dialog manager's Enter, should it ever get one
    case IdOf(TControlId::Next_Button):
      // Whatever sends it (a click simulated on the disabled button, too): Next acts only
      // while the user can press it.
      if (IsWindowEnabled(AWindow.Next_Button)) {
        Wizard.RunHandler([&] { Wizard.Next_ButtonClick(); });
      }
      break;
    case IDCANCEL:
    case IdOf(TControlId::Cancel_Button):
      Wizard.RunHandler([&] { Wizard.Cancel_ButtonClick(); });
      break;
    case IdOf(TControlId::SelectDB_EllipsisButton):
      Wizard.RunHandler([&] { Wizard.SelectDB_ButtonEditPropertiesButtonClick(); });
      break;
    default:
      break;
  }
}

TfrmMainWindow::TfrmMainWindow(TWizardEnvironment AEnvironment) {
  INITCOMMONCONTROLSEX CommonControls{};
  CommonControls.dwSize = sizeof(CommonControls);
  CommonControls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&CommonControls);
  TWindowMessages::RegisterClasses();

  // Its DPI is known once it exists: first made at the system's, then sized for its own.
  FPixelsPerInch = win::ScreenPixelsPerInch();
  const SIZE Frame = win::WindowSizeAt(FPixelsPerInch);
  FHandle.reset(CreateWindowExW(win::WindowExStyle, MainWindowClass, Widen(texts::SWindowCaption).c_str(),
                                win::WindowStyle, 0, 0, Frame.cx, Frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr),
                                this));
  if (!FHandle) {
    throw std::runtime_error("The window cannot be created");
  }
  FPixelsPerInch = win::PixelsPerInchOf(Handle());
  win::CentreOnWorkArea(Handle(), FPixelsPerInch);
  FFont = win::CreateTahoma(FFontPoints, false, FPixelsPerInch);
  {
    const std::lock_guard Lock(FTasksMutex);
    FTaskWindow = Handle();
  }
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
  CreateControls();

  FWizard = std::make_unique<TfrmMain>(*this, std::move(AEnvironment));
  FWizard->RunHandler([this] { FWizard->FormCreate(); });
}

TfrmMainWindow::~TfrmMainWindow() {
  if (FWizard) {
    // A run still going is stopped and waited for while the window it reports to is there.
    FWizard.reset();
  }
  FHandle.reset();
}

int TfrmMainWindow::Run() {
  if (Handle() == nullptr) {
    return 0;
  }
  FRunning = true;
  struct TStop {
    bool& Running;
    ~TStop() { Running = false; }
  } Stop{FRunning};
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(Handle());
  MSG Message{};
  while (true) {
    const BOOL Got = GetMessageW(&Message, nullptr, 0, 0);
    if (Got == -1) {
      return 1;  // the queue cannot be read: nothing more the window can do
    }
    if (Got == 0) {
      break;
    }
    TWindowMessages::Dispatch(*this, Message);
    TWindowMessages::RethrowPendingError(*this);
  }
  return static_cast<int>(Message.wParam);
}

void TfrmMainWindow::SetActivePage(int APageIndex) {
  if (APageIndex < 0 || APageIndex >= static_cast<int>(FPages.size())) {
    return;
  }
  FActivePage = APageIndex;
  if (APageIndex == UpdatePage) {
    FLogScrolledSideways = false;  // a run starts: its lines show from their start again
  }
  for (std::size_t Index = 0; Index < FPages.size(); ++Index) {
    ShowWindow(FPages[Index], static_cast<int>(Index) == APageIndex ? SW_SHOWNA : SW_HIDE);
  }
  MoveFocusTo(PageFocusControl());
}

int TfrmMainWindow::ActivePage() const { return FActivePage; }

void TfrmMainWindow::SetNextEnabled(bool AEnabled) {
  EnableWindow(Next_Button, AEnabled ? TRUE : FALSE);
  KeepFocusInside();
}

void TfrmMainWindow::SetDBFileText(const std::string& AText) { SetText(SelectDB_Edit, AText); }

void TfrmMainWindow::SetCancelCaption(const std::string& ACaption) { SetText(Cancel_Button, ACaption); }

void TfrmMainWindow::RunOnWindowThread(std::function<void()> ATask) {
  const std::lock_guard Lock(FTasksMutex);
  if (FTaskWindow == nullptr) {
    return;
  }
  FTasks.push_back(std::move(ATask));
  WakeForTasks();
}

void TfrmMainWindow::WakeForTasks() {
  // A wake that cannot be posted (the thread's queue is full) is tried again with the next task.
  if (!FTasksWakePosted && !FTasks.empty() && FTaskWindow != nullptr) {
    FTasksWakePosted = PostMessageW(FTaskWindow, RunTasksMessage, 0, 0) != FALSE;
  }
}

void TfrmMainWindow::RunNextTask() {
  std::function<void()> Task;
  {
    const std::lock_guard Lock(FTasksMutex);
    FTasksWakePosted = false;
    if (FTasks.empty()) {
      return;
    }
    Task = std::move(FTasks.front());
    FTasks.pop_front();
    WakeForTasks();  // before the task, whose box or dialog may turn a loop of its own
  }
  // The lines the task adds go into the log when it is over, however it ends; an exception goes
  // on the way of any message handler's.
  struct TTaskScope {
    TfrmMainWindow& Window;
    explicit TTaskScope(TfrmMainWindow& AWindow) : Window(AWindow) { ++Window.FTasksRunning; }
    ~TTaskScope() {
      --Window.FTasksRunning;
      Window.WriteLog();
    }
    TTaskScope(const TTaskScope&) = delete;
    TTaskScope& operator=(const TTaskScope&) = delete;
  } Scope(*this);
  Task();
}

void TfrmMainWindow::DropTasks() {
  std::deque<std::function<void()>> Dropped;
  {
    const std::lock_guard Lock(FTasksMutex);
    FTaskWindow = nullptr;
    Dropped.swap(FTasks);
  }
  // Let go outside the lock: what a task holds may queue another on its way out.
}

void TfrmMainWindow::CloseWindow() {
  if (Handle() != nullptr) {
    SendMessageW(Handle(), WM_CLOSE, 0, 0);
  }
}

void TfrmMainWindow::Terminate() {
  FTerminated = true;
  if (FRunning) {
    PostQuitMessage(0);
  }
}

TLocaleTimeSettings TfrmMainWindow::ReadLocaleTimeSettings() const { return win::ReadUserTimeSettings(); }

}  // namespace app
