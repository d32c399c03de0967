// The keyboard of the window: what Enter and Escape press, and where the focus stands: on the
// control a person starts from on each page, after the file dialog in the path it filled, and
// never on a control that cannot take it.

#include "app/win/ufrmMainWindowParts.h"

namespace app {
namespace {

bool IsKeyDown(int AKey) { return (static_cast<unsigned short>(GetKeyState(AKey)) & 0x8000U) != 0; }

}  // namespace

// Enter presses the focused push button, and Next from anywhere else in the window while it is
// enabled; Escape does what Cancel does. Not while a box of the wizard's is open. Taken before
// the dialog manager, which would hand both keys to the multi-line log and knows nothing of
// the wizard's boxes.
bool TWindowMessages::HandleWindowKey(TfrmMainWindow& AWindow, const MSG& AMessage) {
  const HWND Window = AWindow.Handle();
  if (AMessage.message != WM_KEYDOWN || (AMessage.wParam != VK_RETURN && AMessage.wParam != VK_ESCAPE) ||
      Window == nullptr || (AMessage.hwnd != Window && !IsChild(Window, AMessage.hwnd)) ||
      IsKeyDown(VK_CONTROL) || IsKeyDown(VK_MENU) || IsKeyDown(VK_SHIFT)) {
    return false;
  }
  if (AWindow.FOpenBoxes > 0) {
    return true;  // kept from the dialog manager too, which would press Next all the same
  }
  if (AMessage.wParam == VK_RETURN) {
    PressForEnter(AWindow, AMessage.hwnd);
  } else {
    AWindow.FWizard->RunHandler([&] { AWindow.FWizard->Cancel_ButtonClick(); });
  }
  return true;
}

// The button that Enter presses: the focused one (AFocus), else Next; a disabled one does
// nothing.
void TWindowMessages::PressForEnter(TfrmMainWindow& AWindow, HWND AFocus) {
  // The dialog manager's own test of a push button, whatever its default-button style.
  const bool OnPushButton =
      (SendMessageW(AFocus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
  const HWND Pressed = OnPushButton ? AFocus : AWindow.Next_Button;
  if (IsWindowEnabled(Pressed)) {
    HandleCommand(AWindow, GetDlgCtrlID(Pressed));
  }
}

bool TfrmMainWindow::CanHoldFocus(HWND__* AControl) const {
  return AControl != nullptr && Handle() != nullptr && IsChild(Handle(), AControl) && IsWindowVisible(AControl) &&
         IsWindowEnabled(AControl);
}

HWND__* TfrmMainWindow::PageFocusControl() const {
  switch (FActivePage) {
    case InfoPage:
      return Next_Button;
    case SelectDBPage:
      return SelectDB_Edit;
    case UpdatePage:
      return UpdateLog_Memo;
    default:
      return nullptr;
  }
}

void TfrmMainWindow::MoveFocusTo(HWND__* AControl) {
  if (AControl == nullptr) {
    return;
  }
  // SetFocus would activate an inactive window, in front of the box or dialog that made it so.
  FSavedFocus = AControl;
  if (Handle() != nullptr && GetActiveWindow() == Handle() && CanHoldFocus(AControl)) {
    SetFocus(AControl);
  }
  KeepFocusInside();
}

void TfrmMainWindow::RestoreFocus() {
  if (CanHoldFocus(FSavedFocus)) {
    SetFocus(FSavedFocus);
  }
  KeepFocusInside();
}

void TfrmMainWindow::KeepFocusInside() {
  const HWND Window = Handle();
  if (Window == nullptr || GetActiveWindow() != Window) {
    return;
  }
  const HWND Focus = GetFocus();
  if (CanHoldFocus(Focus)) {
    return;
  }
  // The page's own control, else the next control after the lost one, or the first of the window.
  HWND Next = PageFocusControl();
  if (!CanHoldFocus(Next)) {
    Next = GetNextDlgTabItem(Window, Focus != nullptr && IsChild(Window, Focus) ? Focus : nullptr, FALSE);
  }
  if (Next != nullptr) {
    SetFocus(Next);
  }
}

}  // namespace app
