// The update log on the last page, and the progress bar above it.

#include "app/win/ufrmMainWindowParts.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace app {
namespace {

using win::ProgressSteps;
using win::Widen;

// An edit control breaks lines only at CR LF.
std::wstring WithWindowsLineBreaks(std::wstring_view AText) {
  std::wstring Result;
  Result.reserve(AText.size());
  for (std::size_t Pos = 0; Pos < AText.size(); ++Pos) {
    const wchar_t Char = AText[Pos];
    if (Char == L'\r' || Char == L'\n') {
      Result += L"\r\n";
      if (Char == L'\r' && Pos + 1 < AText.size() && AText[Pos + 1] == L'\n') {
        ++Pos;
      }
    } else {
      Result += Char;
    }
  }
  return Result;
}

}  // namespace

// The log's own procedure, in front of the edit control's: notes when the user moves the view
// sideways (the scroll bar, a key, the wheel, a drag), so that new lines leave it there.
LRESULT CALLBACK TWindowMessages::LogProcedure(HWND ALog, UINT AMessage, WPARAM AWParam, LPARAM ALParam,
                                               UINT_PTR /*AId*/, DWORD_PTR AData) {
  auto& Window = *reinterpret_cast<TfrmMainWindow*>(AData);
  switch (AMessage) {
    case WM_HSCROLL:
      Window.FLogScrolledSideways = Window.FLogScrolledSideways || !Window.FWritingLog;
      break;
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
      // Only when the view did move: most keys and clicks leave it where it is.
      const int Before = GetScrollPos(ALog, SB_HORZ);
      const LRESULT Result = DefSubclassProc(ALog, AMessage, AWParam, ALParam);
      Window.FLogScrolledSideways = Window.FLogScrolledSideways || GetScrollPos(ALog, SB_HORZ) != Before;
      return Result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(ALog, &LogProcedure, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(ALog, AMessage, AWParam, ALParam);
}

void TfrmMainWindow::AppendLogLine(const std::string& ALine) {
  if (!FPendingLog.empty() || GetWindowTextLengthW(UpdateLog_Memo) > 0) {
    FPendingLog += L"\r\n";
  }
  FPendingLog += WithWindowsLineBreaks(Widen(ALine));
  if (FTasksRunning == 0) {
    WriteLog();
  }
}

void TfrmMainWindow::WriteLog() {
  if (FPendingLog.empty()) {
    return;
  }
  FWritingLog = true;
  struct TWriting {
    bool& Writing;
    ~TWriting() { Writing = false; }
  } Writing{FWritingLog};
  const int Sideways = GetScrollPos(UpdateLog_Memo, SB_HORZ);
  const int Length = GetWindowTextLengthW(UpdateLog_Memo);
  SendMessageW(UpdateLog_Memo, EM_SETSEL, static_cast<WPARAM>(Length), Length);
  SendMessageW(UpdateLog_Memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(FPendingLog.c_str()));
  // In sight: the last line, from its start with the time stamp; the caret at the end of a long
  // line would leave the view scrolled to the right. A view the user moved sideways stays
  // where the user put it.
  const LRESULT LastLine = SendMessageW(UpdateLog_Memo, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT LastLineStart = SendMessageW(UpdateLog_Memo, EM_LINEINDEX, static_cast<WPARAM>(LastLine), 0);
  SendMessageW(UpdateLog_Memo, EM_SETSEL, static_cast<WPARAM>(LastLineStart), LastLineStart);
  SendMessageW(UpdateLog_Memo, EM_SCROLLCARET, 0, 0);
  const WPARAM Scroll = FLogScrolledSideways ? MAKEWPARAM(SB_THUMBPOSITION, Sideways) : MAKEWPARAM(SB_LEFT, 0);
  SendMessageW(UpdateLog_Memo, WM_HSCROLL, Scroll, 0);
  FPendingLog.clear();
}

void TfrmMainWindow::ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) {
  const auto Steps = ATotal == 0 ? 0
                                 : static_cast<int>(static_cast<double>(ADone) / static_cast<double>(ATotal) *
                                                    ProgressSteps);
  SendMessageW(Backup_ProgressBar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(Steps, 0, ProgressSteps)), 0);
  ShowWindow(Backup_ProgressBar, SW_SHOWNA);
}

void TfrmMainWindow::HideProgress() { ShowWindow(Backup_ProgressBar, SW_HIDE); }

}  // namespace app
