#pragma once

// The wizard window as drawn once for both toolkits: which control stands in which, where, how
// large and with what text (worded in Texts.h). The Qt and the Win32 windows lay themselves out
// from it; what only running shows (a label's height for its text, the DPI, the fonts) each works
// out from here.

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/Texts.h"

namespace app {

// The places are drawn for 96 pixels per inch, Windows' 100 %.
inline constexpr int DesignPixelsPerInch = 96;

inline constexpr int WindowClientWidth = 609;
inline constexpr int WindowClientHeight = 393;

// One for each control. Numbered from 100 because on Windows they are the controls' identifiers
// (GetDlgCtrlID), which must stay clear of IDOK and IDCANCEL, sent by the dialog manager for
// Enter and Escape.
enum class TControlId : int {
  UpdateLogo_Image = 100,
  UpdatePages_Notebook,
  Info_Page,  // the notebook's pages "INFO", "SELECTDB" and "UPDATE"
  SelectDB_Page,
  Update_Page,
  AppTitle_Label,
  DBVersionInfo_Label,
  SelectDB_Label,
  SelectDB_ButtonEdit,
  SelectDB_Edit,
  SelectDB_EllipsisButton,
  UpdateLog_Label,
  Backup_ProgressBar,
  UpdateLog_Memo,
  UpdateTools_Panel,
  UpdateTools_Bevel,
  Next_Button,
  Cancel_Button,
  DebugMode_Label,
};

// A control's place in its parent's client area, in pixels.
struct TControlPlace {
  int Left;
  int Top;
  int Width;
  int Height;
};

struct TControlDesign {
  TControlId Id;
  std::optional<TControlId> Parent;  // none: the window itself
  std::string_view Name;             // what the control is found by
  // At DesignPixelsPerInch. A height of 0 leaves it to the text: the labels grow to fit theirs
  // (at the width given, or, with no width either, on one line).
  TControlPlace Place;
  std::string_view Caption;  // empty where it shows none
};

namespace design {

inline constexpr int LabelLeft = 16;
inline constexpr int LabelWidth = 401;
inline constexpr int ButtonEditHeight = 21;  // the ellipsis button is as wide as it is high
inline constexpr TControlPlace PagePlace{0, 0, 433, 337};

}  // namespace design

// Parents before their children; within a parent, in the order the controls read.
inline constexpr std::array ControlDesigns{
    TControlDesign{TControlId::UpdateLogo_Image, std::nullopt, "UpdateLogo_Image", {0, 0, 177, 337}, ""},
    TControlDesign{TControlId::UpdatePages_Notebook, std::nullopt, "UpdatePages_Notebook", {176, 0, 433, 337}, ""},

    TControlDesign{TControlId::Info_Page, TControlId::UpdatePages_Notebook, "INFO", design::PagePlace, ""},
    TControlDesign{TControlId::AppTitle_Label, TControlId::Info_Page, "AppTitle_Label",
                   {design::LabelLeft, 16, design::LabelWidth, 0}, ""},
    TControlDesign{TControlId::DBVersionInfo_Label, TControlId::Info_Page, "DBVersionInfo_Label",
                   {design::LabelLeft, 88, design::LabelWidth, 0}, ""},

    TControlDesign{TControlId::SelectDB_Page, TControlId::UpdatePages_Notebook, "SELECTDB", design::PagePlace, ""},
    TControlDesign{TControlId::SelectDB_Label, TControlId::SelectDB_Page, "SelectDB_Label",
                   {design::LabelLeft, 16, design::LabelWidth, 0}, texts::SSelectDBLabel},
    TControlDesign{TControlId::SelectDB_ButtonEdit, TControlId::SelectDB_Page, "SelectDB_ButtonEdit",
                   {design::LabelLeft, 112, design::LabelWidth, design::ButtonEditHeight}, ""},
    TControlDesign{TControlId::SelectDB_Edit, TControlId::SelectDB_ButtonEdit, "SelectDB_Edit",
                   {0, 0, design::LabelWidth - design::ButtonEditHeight, design::ButtonEditHeight}, ""},
    TControlDesign{TControlId::SelectDB_EllipsisButton, TControlId::SelectDB_ButtonEdit, "SelectDB_EllipsisButton",
                   {design::LabelWidth - design::ButtonEditHeight, 0, design::ButtonEditHeight,
                    design::ButtonEditHeight},
                   texts::SEllipsisCaption},

    TControlDesign{TControlId::Update_Page, TControlId::UpdatePages_Notebook, "UPDATE", design::PagePlace, ""},
    TControlDesign{TControlId::UpdateLog_Label, TControlId::Update_Page, "UpdateLog_Label",
                   {design::LabelLeft, 16, design::LabelWidth, 0}, texts::SUpdateLogLabel},
    // In the gap between the label and the log, so that nothing else moves when it shows.
    TControlDesign{TControlId::Backup_ProgressBar, TControlId::Update_Page, "Backup_ProgressBar",
                   {design::LabelLeft, 34, design::LabelWidth, 16}, ""},
    TControlDesign{TControlId::UpdateLog_Memo, TControlId::Update_Page, "UpdateLog_Memo",
                   {design::LabelLeft, 56, design::LabelWidth, 265}, ""},

    TControlDesign{TControlId::UpdateTools_Panel, std::nullopt, "UpdateTools_Panel", {176, 336, 433, 57}, ""},
    // A bevel on the panel's top edge only.
    TControlDesign{TControlId::UpdateTools_Bevel, TControlId::UpdateTools_Panel, "UpdateTools_Bevel",
                   {0, 0, 433, 2}, ""},
    TControlDesign{TControlId::Next_Button, TControlId::UpdateTools_Panel, "Next_Button", {233, 16, 89, 25},
                   texts::SNextCaption},
    TControlDesign{TControlId::Cancel_Button, TControlId::UpdateTools_Panel, "Cancel_Button", {328, 16, 89, 25},
                   texts::SCancelCaption},

    TControlDesign{TControlId::DebugMode_Label, std::nullopt, "DebugMode_Label", {8, 343, 0, 0}, ""},
};

constexpr const TControlDesign& DesignOf(TControlId AId) {
  for (const TControlDesign& Design : ControlDesigns) {
    if (Design.Id == AId) {
      return Design;
    }
  }
  throw std::out_of_range("A control missing from the window's design");
}

}  // namespace app
