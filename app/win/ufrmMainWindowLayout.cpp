// The window's controls: where each stands, as drawn at 96 DPI and scaled to the window's DPI,
// with their fonts, the logo and the labels as large as their texts.

#include "app/win/ufrmMainWindowParts.h"

#include <commctrl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/win/ResourceImage.h"
#include "app/win/WindowResources.h"

namespace app {
namespace {

using win::ProgressSteps;
using win::SetText;
using win::TextOf;
using win::Widen;

using TPlace = TControlPlace;

int ScaleToDpi(int AValue, int APixelsPerInch) { return MulDiv(AValue, APixelsPerInch, DesignPixelsPerInch); }

// By its edges, so that controls that meet or overlap by a pixel at 96 DPI still do.
TPlace ScalePlace(TPlace APlace, int APixelsPerInch) {
  const int Left = ScaleToDpi(APlace.Left, APixelsPerInch);
  const int Top = ScaleToDpi(APlace.Top, APixelsPerInch);
  return {Left, Top, ScaleToDpi(APlace.Left + APlace.Width, APixelsPerInch) - Left,
          ScaleToDpi(APlace.Top + APlace.Height, APixelsPerInch) - Top};
}

HMENU ControlMenu(TControlId AId) { return reinterpret_cast<HMENU>(static_cast<std::intptr_t>(AId)); }

// A function of user32 that only later Windows versions have (the program runs on Windows 7
// too); none where it is missing.
template <typename TFunction>
TFunction* FindUser32Function(const char* AName) {
  const FARPROC Address = GetProcAddress(GetModuleHandleW(L"user32.dll"), AName);
  // Through the one function type that converts to every other without a warning.
  return reinterpret_cast<TFunction*>(reinterpret_cast<void (*)()>(Address));
}

// The window's outer size for a client area of AClient at APixelsPerInch: the frame grows with the
// DPI on systems that scale it per monitor.
SIZE FrameSizeFor(SIZE AClient, DWORD AStyle, DWORD AExStyle, int APixelsPerInch) {
  RECT Frame{0, 0, AClient.cx, AClient.cy};
  using TAdjustWindowRectExForDpi = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
  auto* const AdjustForDpi = FindUser32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  if (AdjustForDpi == nullptr ||
      !AdjustForDpi(&Frame, AStyle, FALSE, AExStyle, static_cast<UINT>(APixelsPerInch))) {
    AdjustWindowRectEx(&Frame, AStyle, FALSE, AExStyle);
  }
  return {Frame.right - Frame.left, Frame.bottom - Frame.top};
}

SIZE ClientSizeAt(int APixelsPerInch) {
  return {ScaleToDpi(WindowClientWidth, APixelsPerInch), ScaleToDpi(WindowClientHeight, APixelsPerInch)};
}

// A device context of a window with the window's font selected, both given back at the end.
class TWindowTextContext {
public:
  explicit TWindowTextContext(HWND AWindow) : FWindow(AWindow), FContext(GetDC(AWindow)) {
    const auto Font = reinterpret_cast<HFONT>(SendMessageW(AWindow, WM_GETFONT, 0, 0));
    if (FContext != nullptr && Font != nullptr) {
      FOldFont = SelectObject(FContext, Font);
    }
  }
  ~TWindowTextContext() {
    if (FOldFont != nullptr) {
      SelectObject(FContext, FOldFont);
    }
    if (FContext != nullptr) {
      ReleaseDC(FWindow, FContext);
    }
  }
  TWindowTextContext(const TWindowTextContext&) = delete;
  TWindowTextContext& operator=(const TWindowTextContext&) = delete;
  [[nodiscard]] HDC Get() const { return FContext; }

private:
  HWND FWindow;
  HDC FContext;
  HGDIOBJ FOldFont = nullptr;
};

}  // namespace

namespace win {

int ScreenPixelsPerInch() {
  const HDC Screen = GetDC(nullptr);
  const int PixelsPerInch = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return PixelsPerInch > 0 ? PixelsPerInch : DesignPixelsPerInch;
}

int PixelsPerInchOf(HWND AWindow) {
  using TGetDpiForWindow = UINT WINAPI(HWND);
  if (auto* const GetDpiForWindowOf = FindUser32Function<TGetDpiForWindow>("GetDpiForWindow")) {
    const auto PixelsPerInch = static_cast<int>(GetDpiForWindowOf(AWindow));
    if (PixelsPerInch > 0) {
      return PixelsPerInch;
    }
  }
  return ScreenPixelsPerInch();
}

SIZE WindowSizeAt(int APixelsPerInch) {
  return FrameSizeFor(ClientSizeAt(APixelsPerInch), WindowStyle, WindowExStyle, APixelsPerInch);
}

void CentreOnWorkArea(HWND AWindow, int APixelsPerInch) {
  const SIZE Frame = WindowSizeAt(APixelsPerInch);
  RECT WorkArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &WorkArea, 0);
  SetWindowPos(AWindow, nullptr, WorkArea.left + (WorkArea.right - WorkArea.left - Frame.cx) / 2,
               WorkArea.top + (WorkArea.bottom - WorkArea.top - Frame.cy) / 2, Frame.cx, Frame.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

TFont CreateTahoma(int APoints, bool ABold, int APixelsPerInch) {
  TFont Font(CreateFontW(-MulDiv(APoints, APixelsPerInch, 72), 0, 0, 0, ABold ? FW_BOLD : FW_NORMAL,
                         FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
  if (!Font) {
    throw std::runtime_error("The window's font cannot be created");
  }
  return Font;
}

}  // namespace win

HWND TWindowMessages::CreateControl(TfrmMainWindow& AWindow, HWND AParent, const wchar_t* AClass,
                                    std::string_view AText, DWORD AStyle, DWORD AExStyle, TControlId AId) {
  const TPlace Place = ScalePlace(DesignOf(AId).Place, AWindow.FPixelsPerInch);
  const HWND Control = CreateWindowExW(AExStyle, AClass, Widen(AText).c_str(), WS_CHILD | AStyle, Place.Left,
                                       Place.Top, Place.Width, Place.Height, AParent, ControlMenu(AId),
                                       GetModuleHandleW(nullptr), nullptr);
  if (Control == nullptr) {
    throw std::runtime_error("A control of the window cannot be created");
  }
  AWindow.FDesignedControls.push_back({Control, AId});
  SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(AWindow.FFont.get()), FALSE);
  return Control;
}

HWND TWindowMessages::CreateChild(TfrmMainWindow& AWindow, HWND AParent, const wchar_t* AClass, DWORD AStyle,
                                  DWORD AExStyle, TControlId AId) {
  return CreateControl(AWindow, AParent, AClass, DesignOf(AId).Caption, AStyle, AExStyle, AId);
}

HWND TWindowMessages::CreateContainer(TfrmMainWindow& AWindow, HWND AParent, TControlId AId, bool ANamed,
                                      DWORD AStyle) {
  const TControlDesign& Design = DesignOf(AId);
  // WS_EX_CONTROLPARENT: Tab walks on into the container's children.
  return CreateControl(AWindow, AParent, win::ContainerClass, ANamed ? Design.Name : Design.Caption,
                       AStyle | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, AId);
}

HWND TWindowMessages::CreateLabel(TfrmMainWindow& AWindow, HWND AParent, TControlId AId, bool AWrapped) {
  // SS_NOPREFIX: every text shows as written, an ampersand included.
  const HWND Label = CreateChild(AWindow, AParent, L"STATIC",
                                 WS_VISIBLE | SS_NOPREFIX | (AWrapped ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, AId);
  AWindow.FitLabel(Label, AWrapped);
  return Label;
}

void TfrmMainWindow::ApplyPixelsPerInch(int APixelsPerInch) {
  if (APixelsPerInch <= 0 || APixelsPerInch == FPixelsPerInch) {
    return;
  }
  FPixelsPerInch = APixelsPerInch;
  // The controls take the new fonts before the old ones go.
  win::TFont Font = win::CreateTahoma(FFontPoints, false, FPixelsPerInch);
  win::TFont TitleFont = win::CreateTahoma(FFontPoints + FTitlePointsLarger, FTitleBold, FPixelsPerInch);
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.get()), FALSE);
  for (const TDesignedControl& Designed : FDesignedControls) {
    const HFONT ControlFont = Designed.Control == AppTitle_Label ? TitleFont.get() : Font.get();
    SendMessageW(Designed.Control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), TRUE);
  }
  FFont = std::move(Font);
  FTitleFont = std::move(TitleFont);
  LayOutControls();
  LoadLogo();
}

void TfrmMainWindow::LayOutControls() {
  for (const TDesignedControl& Designed : FDesignedControls) {
    const TPlace Place = ScalePlace(DesignOf(Designed.Id).Place, FPixelsPerInch);
    SetWindowPos(Designed.Control, nullptr, Place.Left, Place.Top, Place.Width, Place.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const HWND Label : {AppTitle_Label, DBVersionInfo_Label, SelectDB_Label, UpdateLog_Label}) {
    FitLabel(Label, true);
  }
  FitLabel(DebugMode_Label, false);
}

void TfrmMainWindow::CreateControls() {
  UpdateLogo_Image = TWindowMessages::CreateChild(*this, Handle(), L"STATIC",
                                                  WS_VISIBLE | SS_BITMAP | SS_REALSIZECONTROL, 0,
                                                  TControlId::UpdateLogo_Image);
  LoadLogo();

  // Named by its window text, as the pages are, which nothing shows.
  UpdatePages_Notebook = TWindowMessages::CreateContainer(*this, Handle(), TControlId::UpdatePages_Notebook, true);
  CreateInfoPage();
  CreateSelectDBPage();
  CreateUpdatePage();
  SetActivePage(InfoPage);

  CreateToolsPanel();

  DebugMode_Label = TWindowMessages::CreateLabel(*this, Handle(), TControlId::DebugMode_Label, false);
  // Once more, as after a change of DPI: a control may adjust the size it was created with (Wine's
  // etched line comes out two pixels wider), and must stand where every later layout puts it.
  LayOutControls();
}

void TfrmMainWindow::LoadLogo() {
  win::TBitmap Logo = win::LoadResourceImage(DBUPDATE_LOGO_RESOURCE, FPixelsPerInch);
  if (Logo) {
    SendMessageW(UpdateLogo_Image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Logo.get()));
    FLogo = std::move(Logo);  // the control no longer shows the old one
  }
}

void TfrmMainWindow::CreateInfoPage() {
  FPages[InfoPage] = TWindowMessages::CreateContainer(*this, UpdatePages_Notebook, TControlId::Info_Page, true, 0);
  AppTitle_Label = TWindowMessages::CreateLabel(*this, FPages[InfoPage], TControlId::AppTitle_Label, true);
  DBVersionInfo_Label = TWindowMessages::CreateLabel(*this, FPages[InfoPage], TControlId::DBVersionInfo_Label, true);
}

void TfrmMainWindow::CreateSelectDBPage() {
  const HWND Page = TWindowMessages::CreateContainer(*this, UpdatePages_Notebook, TControlId::SelectDB_Page, true, 0);
  FPages[SelectDBPage] = Page;
  SelectDB_Label = TWindowMessages::CreateLabel(*this, Page, TControlId::SelectDB_Label, true);

  SelectDB_ButtonEdit = TWindowMessages::CreateContainer(*this, Page, TControlId::SelectDB_ButtonEdit, false);
  // The wizard never reads what is typed here: the file dialog is the only way to choose.
  SelectDB_Edit = TWindowMessages::CreateChild(*this, SelectDB_ButtonEdit, L"EDIT",
                                               WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                               TControlId::SelectDB_Edit);
  SendMessageW(SelectDB_Edit, EM_SETLIMITTEXT, 0, 0);  // paths longer than MAX_PATH
  SelectDB_EllipsisButton =
      TWindowMessages::CreateChild(*this, SelectDB_ButtonEdit, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
                                   TControlId::SelectDB_EllipsisButton);
}

void TfrmMainWindow::CreateUpdatePage() {
  const HWND Page = TWindowMessages::CreateContainer(*this, UpdatePages_Notebook, TControlId::Update_Page, true, 0);
  FPages[UpdatePage] = Page;
  UpdateLog_Label = TWindowMessages::CreateLabel(*this, Page, TControlId::UpdateLog_Label, true);

  Backup_ProgressBar =
      TWindowMessages::CreateChild(*this, Page, PROGRESS_CLASSW, 0, 0, TControlId::Backup_ProgressBar);
  SendMessageW(Backup_ProgressBar, PBM_SETRANGE32, 0, ProgressSteps);

  UpdateLog_Memo = TWindowMessages::CreateChild(
      *this, Page, L"EDIT",
      WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
          ES_AUTOVSCROLL,
      WS_EX_CLIENTEDGE, TControlId::UpdateLog_Memo);
  SendMessageW(UpdateLog_Memo, EM_SETLIMITTEXT, 0, 0);  // the log of a long package outgrows the default
  SetWindowSubclass(UpdateLog_Memo, &TWindowMessages::LogProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

void TfrmMainWindow::CreateToolsPanel() {
  UpdateTools_Panel = TWindowMessages::CreateContainer(*this, Handle(), TControlId::UpdateTools_Panel, false);
  TWindowMessages::CreateChild(*this, UpdateTools_Panel, L"STATIC", WS_VISIBLE | SS_ETCHEDHORZ, 0,
                               TControlId::UpdateTools_Bevel);
  Next_Button = TWindowMessages::CreateChild(*this, UpdateTools_Panel, L"BUTTON",
                                             WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, TControlId::Next_Button);
  Cancel_Button = TWindowMessages::CreateChild(*this, UpdateTools_Panel, L"BUTTON",
                                               WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, TControlId::Cancel_Button);
}

void TfrmMainWindow::FitLabel(HWND__* ALabel, bool AWrapped) {
  const std::wstring Text = Widen(TextOf(ALabel));
  // The others' one line of text sets their width, whatever the design's.
  const int WrapWidth =
      ScaleToDpi(DesignOf(static_cast<TControlId>(GetDlgCtrlID(ALabel))).Place.Width, FPixelsPerInch);
  RECT Place{0, 0, WrapWidth, 0};
  {
    const TWindowTextContext Context(ALabel);
    const UINT Format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (AWrapped ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(Context.Get(), Text.c_str(), static_cast<int>(Text.size()), &Place, Format);
  }
  const int Width = AWrapped ? WrapWidth : Place.right - Place.left;
  SetWindowPos(ALabel, nullptr, 0, 0, Width, Place.bottom - Place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMainWindow::SetLabelText(TWizardLabel ALabel, const std::string& AText) {
  const HWND Label = ALabel == TWizardLabel::AppTitle        ? AppTitle_Label
                     : ALabel == TWizardLabel::DBVersionInfo ? DBVersionInfo_Label
                                                             : DebugMode_Label;
  SetText(Label, AText);
  FitLabel(Label, Label != DebugMode_Label);
}

void TfrmMainWindow::SetTitleFont(int APointsLarger, bool ABold) {
  FTitlePointsLarger = APointsLarger;
  FTitleBold = ABold;
  win::TFont Font = win::CreateTahoma(FFontPoints + APointsLarger, ABold, FPixelsPerInch);
  SendMessageW(AppTitle_Label, WM_SETFONT, reinterpret_cast<WPARAM>(Font.get()), TRUE);
  FTitleFont = std::move(Font);  // the label no longer uses the old one
  FitLabel(AppTitle_Label, true);
}

}  // namespace app
