#include "app/ufrmMain.h"

#include <exception>

#include "app/ApplicationErrors.h"
#include "app/DatabaseFileCheck.h"
#include "platform/CaseFold.h"
#include "platform/Exception.h"

namespace app {
namespace {

constexpr const char* SDebugSwitch = "-debug";
constexpr const char* SDebugModeLabel = "Debug Mode";
constexpr const char* SInternalError = "Внутренняя ошибка программы обновления";
constexpr const char* SErrorCaption = "Ошибка";
constexpr const char* SExitQuestion = "Выйти из программы обновления?";
constexpr const char* SExitCaption = "Выход";
constexpr int TitleFontEnlargement = 6;

std::string DefaultTitle() { return "Мастер обновления базы данных программы \"Тарвелон\""; }

std::string VersionInfoText(const package::TEBDataVaseVersion& AFrom, const package::TEBDataVaseVersion& ATo) {
  return "Этот мастер поможет Вам обновить свою базу данных с версии " + package::FormatVersion(AFrom) +
         " до версии " + package::FormatVersion(ATo) + ". Для продолжения работы мастера нажмите кнопку Далее.";
}

}  // namespace

TfrmMain::TfrmMain(TWizardScreen& AScreen, TWizardEnvironment AEnvironment)
    : FScreen(AScreen),
      FEnvironment(std::move(AEnvironment)),
      UpdateIBDatabase(FEnvironment.ClientLibrary),
      UpdateIBTransaction(UpdateIBDatabase),
      UpdateIBQuery(UpdateIBDatabase, UpdateIBTransaction),
      UpdateIBScript(UpdateIBDatabase, UpdateIBTransaction) {
  UpdateIBScript.OnParseError = [this](update::TIBScript& Sender, const std::string& Error,
                                       const std::string& SQLText, std::size_t LineIndex) {
    UpdateIBScriptParseError(Sender, Error, SQLText, LineIndex);
  };
  UpdateIBScript.OnExecuteError = [this](update::TIBScript& Sender, const std::string& Error,
                                         const std::string& SQLText, std::size_t LineIndex, bool& Ignore) {
    UpdateIBScriptExecuteError(Sender, Error, SQLText, LineIndex, Ignore);
  };
}

TfrmMain::~TfrmMain() {
  // The window goes away in the middle of a run: the run stops, puts the database back, and
  // asks nothing more.
  if (FRunThread.joinable()) {
    FRunStop.request_stop();
    FScreen.Detach();
    FRunThread.join();
  }
  // A connection left open by an exception that escaped the run is closed here, committing its
  // transaction, as the database component does when the window goes away.
  try {
    UpdateIBDatabase.Close();
  } catch (...) {
  }
}

void TfrmMain::FormCreate() {
  FGeneralUpdInfo = false;
  FDebugMode = false;
  FLocaleTimeSettings = FScreen.ReadLocaleTimeSettings();
  if (!FEnvironment.Arguments.empty() && platform::SameTextIgnoringCase(FEnvironment.Arguments.front(), SDebugSwitch)) {
    FDebugMode = true;
    FScreen.SetLabelText(TWizardLabel::DebugMode, SDebugModeLabel);
  }
  FUpdateComplete = false;
  FDBVerifTables.clear();
  if (!LoadUpdateInfo()) {
    FScreen.ShowMessageBox({SInternalError, SErrorCaption, TMessageIcon::Error, TMessageButtons::Ok,
                            TMessageOwner::Application});
    FScreen.Terminate();
    return;
  }
  ShowStartPage();
}

void TfrmMain::ShowStartPage() {
  FScreen.SetActivePage(InfoPage);
  FScreen.SetTitleFont(TitleFontEnlargement, true);
  if (FGeneralUpdInfo) {
    FScreen.SetLabelText(TWizardLabel::AppTitle, FUpdTitle);
    FScreen.SetLabelText(TWizardLabel::DBVersionInfo, FUpdDescription);
  } else {
    FScreen.SetLabelText(TWizardLabel::AppTitle, DefaultTitle());
    FScreen.SetLabelText(TWizardLabel::DBVersionInfo, VersionInfoText(FFromBDVer, FToBDVer));
  }
}

bool TfrmMain::LoadUpdateInfo() {
  package::TUpdatePackage Package;
  Package.FGeneralUpdInfo = FGeneralUpdInfo;
  Package.FUpdTitle = FUpdTitle;
  Package.FUpdDescription = FUpdDescription;
  Package.FDBVerifTables = FDBVerifTables;
  const bool Usable = package::LoadUpdateInfo(FEnvironment.Resources, Package);
  FGeneralUpdInfo = Package.FGeneralUpdInfo;
  FUpdTitle = std::move(Package.FUpdTitle);
  FUpdDescription = std::move(Package.FUpdDescription);
  FFromBDVer = Package.FFromBDVer;
  FToBDVer = Package.FToBDVer;
  FDBVerifTables = std::move(Package.FDBVerifTables);
  FScriptBlock = std::move(Package.FScriptBlock);
  return Usable;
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

void TfrmMain::SelectDB_ButtonEditPropertiesButtonClick(int /*AButtonIndex*/) {
  if (FUpdateRunning) {
    return;
  }
  const auto Chosen = FScreen.RunOpenDialog();
  if (!Chosen) {
    return;
  }
  FDBFileName = *Chosen;
  FDBRealFile = RealFileOf(FDBFileName, platform::InspectFile(FDBFileName));
  FScreen.SetDBFileText(FDBFileName);
  if (!FDBFileName.empty() && FScreen.ActivePage() == SelectDBPage) {
    FScreen.SetNextEnabled(true);
  }
  CheckInterruptedUpdate();
  RemoveLeftovers();
}

void TfrmMain::Cancel_ButtonClick() { FScreen.CloseWindow(); }

void TfrmMain::FormCloseQuery(bool& CanClose) {
  if (FUpdateComplete || FCloseAfterUpdate) {
    CanClose = !FUpdateRunning;
    return;
  }
  TMessageBox Question{SExitQuestion, SExitCaption, TMessageIcon::Question, TMessageButtons::YesNo,
                       TMessageOwner::Application};
  Question.Question = TWizardQuestion::Exit;
  CanClose = FScreen.ShowMessageBox(Question) == TModalResult::Yes;
  if (CanClose && FUpdateRunning) {
    // The run must still put the database back as it was: the window closes once it has.
    FCloseAfterUpdate = true;
    CanClose = false;
    StopUpdate();
  }
}

void TfrmMain::FormDestroy() { FDBVerifTables.clear(); }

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

void TfrmMain::ShowErrorBox(const std::exception& AError, TMessageOwner AOwner) {
  FScreen.ShowMessageBox({AError.what(), platform::ExceptionClassName(AError), TMessageIcon::Error,
                          TMessageButtons::Ok, AOwner});
}

void TfrmMain::AddLogMessage(const std::string& AMessage) {
  // Stamped with the moment it is added, in the regional settings that the window's thread
  // keeps.
  FScreen.RunOnWindowThread([this, Moment = FEnvironment.Clock(), AMessage] {
    FScreen.AppendLogLine(FormatLogLine(Moment, FLocaleTimeSettings, AMessage));
  });
}

}  // namespace app
