#include "app/ufrmMain.h"

#include <exception>

#include "app/ApplicationErrors.h"
#include "app/Texts.h"
#include "platform/CaseFold.h"
#include "platform/Exception.h"

namespace app {
namespace {

constexpr int TitleFontEnlargement = 6;

std::string DefaultTitle() { return texts::SDefaultTitle; }

std::string VersionInfoText(const package::TEBDataVaseVersion& AFrom, const package::TEBDataVaseVersion& ATo) {
  return texts::SVersionInfoStart + package::FormatVersion(AFrom) + texts::SToVersion + package::FormatVersion(ATo) +
         texts::SVersionInfoEnd;
}

}  // namespace

TfrmMain::TfrmMain(TWizardScreen& AScreen, TWizardEnvironment AEnvironment)
    : FScreen(AScreen),
      FEnvironment(std::move(AEnvironment)),
      FRun(*this, {FEnvironment.Resources, FEnvironment.ClientLibrary, FEnvironment.Clock, FEnvironment.FileOperations,
                   FEnvironment.PausePoint}) {}

TfrmMain::~TfrmMain() {
  // The window goes away in the middle of a run: the run stops, puts the database back, and
  // asks nothing more.
  if (FRunThread.joinable()) {
    FRunStop.request_stop();
    FScreen.Detach();
    FRunThread.join();
  }
}

void TfrmMain::FormCreate() {
  FDebugMode = false;
  FLocaleTimeSettings = FScreen.ReadLocaleTimeSettings();
  if (!FEnvironment.Arguments.empty() &&
      platform::SameTextIgnoringCase(FEnvironment.Arguments.front(), texts::SDebugSwitch)) {
    FDebugMode = true;
    FScreen.SetLabelText(TWizardLabel::DebugMode, texts::SDebugModeLabel);
  }
  FRun.SetDebugMode(FDebugMode);
  FUpdateComplete = false;
  if (!FRun.LoadUpdateInfo()) {
    FScreen.ShowMessageBox({texts::SInternalError, texts::SErrorCaption, TMessageIcon::Error, TMessageButtons::Ok,
                            TMessageOwner::Application});
    FScreen.Terminate();
    return;
  }
  ShowStartPage();
}

void TfrmMain::ShowStartPage() {
  FScreen.SetActivePage(InfoPage);
  FScreen.SetTitleFont(TitleFontEnlargement, true);
  const package::TUpdatePackage& Package = FRun.Package();
  if (Package.FGeneralUpdInfo) {
    FScreen.SetLabelText(TWizardLabel::AppTitle, Package.FUpdTitle);
    FScreen.SetLabelText(TWizardLabel::DBVersionInfo, Package.FUpdDescription);
  } else {
    FScreen.SetLabelText(TWizardLabel::AppTitle, DefaultTitle());
    FScreen.SetLabelText(TWizardLabel::DBVersionInfo, VersionInfoText(Package.FFromBDVer, Package.FToBDVer));
  }
}

void TfrmMain::Next_ButtonClick() {
  if (FUpdateRunning) {
    return;  // the run happens once, and the window answers the user all through it
  }
  switch (FScreen.ActivePage()) {
    case InfoPage:
      FScreen.SetActivePage(SelectDBPage);
      FScreen.SetNextEnabled(false);
      break;
    case SelectDBPage:
      StartUpdate();
      break;
    default:
      break;
  }
}

void TfrmMain::SelectDB_ButtonEditPropertiesButtonClick() {
  if (FUpdateRunning) {
    return;
  }
  const auto Chosen = FScreen.RunOpenDialog();
  if (!Chosen) {
    return;
  }
  FScreen.SetDBFileText(*Chosen);
  if (!Chosen->empty() && FScreen.ActivePage() == SelectDBPage) {
    FScreen.SetNextEnabled(true);
  }
  FRun.SelectDatabase(*Chosen);
  FRunOutcome = FRun.RunOutcome();
  if (!FRun.RunMayStart()) {
    FScreen.SetNextEnabled(false);
  }
}

void TfrmMain::Cancel_ButtonClick() { FScreen.CloseWindow(); }

void TfrmMain::FormCloseQuery(bool& CanClose) {
  if (FUpdateComplete || FCloseAfterUpdate) {
    CanClose = !FUpdateRunning;
    return;
  }
  TMessageBox Question{texts::SExitQuestion, texts::SExitCaption, TMessageIcon::Question, TMessageButtons::YesNo,
                       TMessageOwner::Application};
  CanClose = FScreen.ShowMessageBox(Question) == TModalResult::Yes;
  if (CanClose && FUpdateRunning) {
    // The run must still put the database back as it was: the window closes once it has.
    FCloseAfterUpdate = true;
    CanClose = false;
    StopUpdate();
  }
}

void TfrmMain::SettingsChanged() { FLocaleTimeSettings = FScreen.ReadLocaleTimeSettings(); }

void TfrmMain::RunHandler(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (const std::exception& Error) {
    ShowApplicationException(Error);
  }
}

void TfrmMain::ShowApplicationException(const std::exception& AError) {
  FScreen.ShowMessageBox({DefaultErrorText(AError.what()), ApplicationTitle(FEnvironment.ExecutablePath),
                          TMessageIcon::Error, TMessageButtons::Ok, TMessageOwner::Application});
}

void TfrmMain::AddLogMessage(const std::string& AMessage) {
  // Stamped with the moment it is added, in the regional settings that the window's thread
  // keeps.
  FScreen.RunOnWindowThread([this, Moment = FEnvironment.Clock(), AMessage] {
    FScreen.AppendLogLine(FormatLogLine(Moment, FLocaleTimeSettings, AMessage));
  });
}

void TfrmMain::ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) { FScreen.ShowProgress(ADone, ATotal); }

void TfrmMain::HideProgress() { FScreen.HideProgress(); }

TModalResult TfrmMain::ShowMessageBox(const TMessageBox& ABox) { return FScreen.ShowMessageBox(ABox); }

void TfrmMain::StartUpdate() {
  FScreen.SetActivePage(UpdatePage);
  FScreen.SetNextEnabled(false);
  FUpdateRunning = true;
  FRunStop = std::stop_source();
  FRunThread = std::thread([this] {
    bool Complete = false;
    std::exception_ptr Escaped;
    try {
      Complete = FRun.DataBaseUpdate(FRunStop.get_token());
    } catch (...) {
      Escaped = std::current_exception();
    }
    FScreen.RunOnWindowThread([this, Complete, Escaped] { EndUpdate(Complete, Escaped); });
  });
}

void TfrmMain::EndUpdate(bool AComplete, const std::exception_ptr& AEscaped) {
  FRunThread.join();
  FUpdateRunning = false;
  FScreen.ShowBoxes();
  if (AEscaped) {
    FRunOutcome = TRunOutcome::NotRestored;  // where the run stopped, nobody knows
    // Out of the run unguarded: shown as any handler's exception, the outcome left as it was.
    RunHandler([&] { std::rethrow_exception(AEscaped); });
    return;
  }
  FRunOutcome = FRun.RunOutcome();
  FUpdateComplete = AComplete;
  if (FUpdateComplete) {
    FScreen.SetCancelCaption(texts::SCloseCaption);
  }
  if (FCloseAfterUpdate && FRunOutcome == TRunOutcome::NotRestored) {
    // The database is not back: the window stays with the lines that say where its contents are.
    FCloseAfterUpdate = false;
  }
  if (FCloseAfterUpdate) {
    FScreen.CloseWindow();
  }
}

void TfrmMain::StopUpdate() {
  // Nothing more to ask the user, who has asked to leave; the log keeps every line.
  FScreen.AnswerBoxesUnseen();
  FRunStop.request_stop();
}

}  // namespace app
