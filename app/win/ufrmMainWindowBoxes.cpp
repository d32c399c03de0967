// The wizard's message boxes, and the file dialog that chooses the database.

#include "app/win/ufrmMainWindowParts.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "app/Texts.h"

namespace app {
namespace {

using platform::win::NarrowToUtf8;
using win::Widen;

// Counts a box of the wizard's while it is on the screen.
class TOpenBox {
public:
  explicit TOpenBox(int& ACount) : FCount(ACount) { ++FCount; }
  ~TOpenBox() { --FCount; }
  TOpenBox(const TOpenBox&) = delete;
  TOpenBox& operator=(const TOpenBox&) = delete;

private:
  int& FCount;
};

// A question answered by Yes or No only, as Windows' own MB_YESNO box is: Escape and the close
// box (IDCANCEL, which the dialog manager sends for both) do nothing, and the close box is
// greyed. Wine's box takes IDCANCEL as an answer whatever its buttons, which the wizard would
// read as No; kept from it here, and a no-op where the system already ignores it. The box also
// names as its default (DM_GETDEFID, which Enter falls back on) the button it marks as such:
// Wine's names OK, a button it does not have.
class TYesNoBoxGuard {
public:
  // Watches the boxes that the calling thread creates while the object lives.
  TYesNoBoxGuard() : FHook(SetWindowsHookExW(WH_CBT, &CbtProcedure, nullptr, GetCurrentThreadId())) {}
  ~TYesNoBoxGuard() {
    if (FHook != nullptr) {
      UnhookWindowsHookEx(FHook);
    }
  }
  TYesNoBoxGuard(const TYesNoBoxGuard&) = delete;
  TYesNoBoxGuard& operator=(const TYesNoBoxGuard&) = delete;

private:
  static constexpr UINT_PTR SubclassId = 1;

  static bool IsDialog(HWND AWindow) {
    wchar_t Class[16] = {};
    return GetClassNameW(AWindow, Class, 16) > 0 && std::wstring_view(Class) == L"#32770";
  }

  static bool HasOnlyYesAndNo(HWND ABox) {
    return GetDlgItem(ABox, IDYES) != nullptr && GetDlgItem(ABox, IDNO) != nullptr &&
           GetDlgItem(ABox, IDCANCEL) == nullptr && GetDlgItem(ABox, IDOK) == nullptr;
  }

  static bool IsDefaultButton(HWND AButton) {
    return (static_cast<DWORD>(GetWindowLongW(AButton, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  }

  static LRESULT CALLBACK CbtProcedure(int ACode, WPARAM AWParam, LPARAM ALParam) {
    if (ACode == HCBT_CREATEWND && IsDialog(reinterpret_cast<HWND>(AWParam))) {
      SetWindowSubclass(reinterpret_cast<HWND>(AWParam), &BoxProcedure, SubclassId, 0);
    }
    return CallNextHookEx(nullptr, ACode, AWParam, ALParam);
  }

  static LRESULT CALLBACK BoxProcedure(HWND ABox, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR /*AId*/,
                                       DWORD_PTR /*AData*/) {
    switch (AMessage) {
      case WM_INITDIALOG: {
        const LRESULT Result = DefSubclassProc(ABox, AMessage, AWParam, ALParam);
        if (HasOnlyYesAndNo(ABox)) {
          EnableMenuItem(GetSystemMenu(ABox, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
          SendMessageW(ABox, DM_SETDEFID, IsDefaultButton(GetDlgItem(ABox, IDNO)) ? IDNO : IDYES, 0);
        } else {
          RemoveWindowSubclass(ABox, &BoxProcedure, SubclassId);  // a box with OK or Cancel answers Escape
        }
        return Result;
      }
      case WM_COMMAND:
        if (LOWORD(AWParam) == IDCANCEL) {
          return 0;
        }
        break;
      case WM_NCDESTROY:
        RemoveWindowSubclass(ABox, &BoxProcedure, SubclassId);
        break;
      default:
        break;
    }
    return DefSubclassProc(ABox, AMessage, AWParam, ALParam);
  }

  HHOOK FHook;
};

}  // namespace

std::optional<std::string> TfrmMainWindow::RunOpenDialog() {
  WriteLog();  // what led to the dialog shows while it is open
  // The description and the pattern of the one file type, each ended by a null, and a null
  // after the last.
  std::wstring Filter = Widen(texts::SDatabaseFileFilter);
  Filter += L'\0';
  Filter += L"*.fdb";
  Filter += L'\0';
  std::wstring FileName(32768, L'\0');  // a long path's limit
  OPENFILENAMEW Dialog{};
  Dialog.lStructSize = sizeof(Dialog);
  Dialog.hwndOwner = Handle();
  Dialog.lpstrFilter = Filter.c_str();
  Dialog.nFilterIndex = 1;
  Dialog.lpstrFile = FileName.data();
  Dialog.nMaxFile = static_cast<DWORD>(FileName.size());
  Dialog.lpstrDefExt = L"fdb";
  Dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&Dialog)) {
    return std::nullopt;
  }
  // The chosen path is the field filled: Enter there presses Next, where on "…" it would open
  // the dialog once more.
  if (FActivePage == SelectDBPage) {
    MoveFocusTo(SelectDB_Edit);
  }
  FileName.resize(std::wcslen(FileName.c_str()));
  return NarrowToUtf8(FileName);
}

TModalResult TfrmMainWindow::ShowMessageBox(const TMessageBox& ABox) {
  WriteLog();  // what led to the box shows while it is open
  // A box of the application's disables the window (MB_APPLMODAL with the window as owner);
  // one without an owner leaves it usable. Never MB_TASKMODAL, which would disable it too.
  const bool Owned = ABox.Owner == TMessageOwner::Application;
  UINT Type = MB_APPLMODAL;
  switch (ABox.Icon) {
    case TMessageIcon::Error:
      Type |= MB_ICONERROR;
      break;
    case TMessageIcon::Question:
      Type |= MB_ICONQUESTION;
      break;
    case TMessageIcon::Information:
      Type |= MB_ICONINFORMATION;
      break;
  }
  Type |= ABox.Buttons == TMessageButtons::YesNo ? MB_YESNO | (ABox.DefaultNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1)
                                                  : MB_OK;
  const std::wstring Text = Widen(ABox.Text);
  const std::wstring Title = ABox.Caption ? Widen(*ABox.Caption) : std::wstring();
  int Pressed = 0;
  {
    const TOpenBox Open(FOpenBoxes);
    const TYesNoBoxGuard Guard;
    Pressed = MessageBoxW(Owned ? Handle() : nullptr, Text.c_str(), ABox.Caption ? Title.c_str() : nullptr, Type);
  }
  if (ABox.Buttons == TMessageButtons::Ok) {
    return TModalResult::Ok;
  }
  return Pressed == IDYES ? TModalResult::Yes : TModalResult::No;
}

}  // namespace app
