#pragma once

// What the window's own source files share, in Windows' own types; no other file includes it.
// The window is split by concern:
//   ufrmMainWindow.cpp          the window and its messages: classes, window procedure, commands,
//                               the message loop and the tasks for the window's thread
//   ufrmMainWindowLayout.cpp    the controls, their places and DPI scaling, fonts and logo
//   ufrmMainWindowKeyboard.cpp  Enter, Escape and where the focus stands
//   ufrmMainWindowBoxes.cpp     the message boxes and the file dialog
//   ufrmMainWindowLog.cpp       the log and the progress bar
//   ProgramStart.cpp            the program's start: the client library, then the window

#include "app/win/ufrmMainWindow.h"

#include "platform/win/WindowsApi.h"

#include <string>
#include <string_view>

#include "platform/win/WideText.h"

namespace app {
namespace win {

constexpr int ProgressSteps = 1000;  // a file's size in bytes does not fit the bar's int range

// Fixed single border, the system menu and the close box only.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;
// The notebook, its pages, the tools panel and the box with the ellipsis button: plain
// containers that hand their children's notifications on to the window.
constexpr const wchar_t* ContainerClass = L"dbupdate.Container";

constexpr int IdOf(TControlId AId) { return static_cast<int>(AId); }

inline std::wstring Widen(std::string_view AText) { return platform::win::WidenUtf8(AText); }

inline std::string TextOf(HWND AWindow) {
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(GetWindowTextW(AWindow, Text.data(), static_cast<int>(Text.size()))));
  return platform::win::NarrowToUtf8(Text);
}

inline void SetText(HWND AWindow, std::string_view AText) { SetWindowTextW(AWindow, Widen(AText).c_str()); }

// The layout's scale (ufrmMainWindowLayout.cpp).
int ScreenPixelsPerInch();
// The window's own DPI (that of its monitor, Windows 10 1607 and later), else the system's.
int PixelsPerInchOf(HWND AWindow);
// The window's outer size for its client area at APixelsPerInch.
SIZE WindowSizeAt(int APixelsPerInch);
// The window sized for its client area at APixelsPerInch, in the middle of the work area.
void CentreOnWorkArea(HWND AWindow, int APixelsPerInch);
TFont CreateTahoma(int APoints, bool ABold, int APixelsPerInch);

}  // namespace win

// What of the window is written in Windows' own types, each part in the file of its concern.
class TWindowMessages {
public:
  // ufrmMainWindow.cpp
  static void RegisterClasses();
  static void Dispatch(TfrmMainWindow& AWindow, MSG& AMessage);
  static void RethrowPendingError(TfrmMainWindow& AWindow);

  // ufrmMainWindowLayout.cpp: the control AId of the window's design, with its caption as its
  // text; it stands at its place scaled from 96 DPI, and goes there again whenever the window's
  // DPI changes.
  static HWND CreateChild(TfrmMainWindow& AWindow, HWND AParent, const wchar_t* AClass, DWORD AStyle,
                          DWORD AExStyle, TControlId AId);
  // ANamed: the container's name in the design as its window text, which nothing shows; else its
  // caption.
  static HWND CreateContainer(TfrmMainWindow& AWindow, HWND AParent, TControlId AId, bool ANamed,
                              DWORD AStyle = WS_VISIBLE);
  static HWND CreateLabel(TfrmMainWindow& AWindow, HWND AParent, TControlId AId, bool AWrapped);

  // ufrmMainWindowKeyboard.cpp
  static bool HandleWindowKey(TfrmMainWindow& AWindow, const MSG& AMessage);
  static void PressForEnter(TfrmMainWindow& AWindow, HWND AFocus);

  // ufrmMainWindowLog.cpp
  static LRESULT CALLBACK LogProcedure(HWND ALog, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR AId,
                                       DWORD_PTR AData);

private:
  // ufrmMainWindowLayout.cpp
  static HWND CreateControl(TfrmMainWindow& AWindow, HWND AParent, const wchar_t* AClass, std::string_view AText,
                            DWORD AStyle, DWORD AExStyle, TControlId AId);

  // ufrmMainWindow.cpp
  static LRESULT CALLBACK MainProcedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  static LRESULT HandleMessage(TfrmMainWindow& AWindow, HWND AHandle, UINT AMessage, WPARAM AWParam,
                               LPARAM ALParam);
  static void HandleCommand(TfrmMainWindow& AWindow, int AId);
};

}  // namespace app
