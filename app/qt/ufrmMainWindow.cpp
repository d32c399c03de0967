#include "app/qt/ufrmMainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>
#include <cstdint>

#include "app/ApplicationErrors.h"
#include "app/ClientLibraryStart.h"
#include "app/Program.h"
#include "app/Texts.h"
#include "app/WindowDesign.h"
#include "app/qt/DisplayCheck.h"
#include "app/qt/EmbeddedPicture.h"
#include "app/qt/LocaleSettings.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/TextCodec.h"

namespace app {
namespace {

constexpr int ProgressSteps = 1000;  // a file's size in bytes does not fit the bar's int range

QString ToQString(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

std::string ToStdString(const QString& AText) { return AText.toUtf8().toStdString(); }

QString NameOf(TControlId AId) { return ToQString(DesignOf(AId).Name); }

QString CaptionOf(TControlId AId) { return ToQString(DesignOf(AId).Caption); }

QRect PlaceOf(TControlId AId) {
  const TControlPlace& Place = DesignOf(AId).Place;
  return {Place.Left, Place.Top, Place.Width, Place.Height};
}

// A word-wrapped label: as wide as designed, as high as its text.
void FitWrappedLabel(QLabel* ALabel, TControlId AId) {
  const int Width = PlaceOf(AId).width();
  ALabel->resize(Width, ALabel->heightForWidth(Width));
}

// The program's own pixels, wrapped rather than decoded.
QPixmap ToPixmap(const TEmbeddedPicture& APicture) {
  const qsizetype BytesPerLine = APicture.Width * qsizetype{sizeof(std::uint32_t)};
  return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(APicture.Pixels.data()), APicture.Width,
                                   APicture.Height, BytesPerLine, QImage::Format_RGB32));
}

}  // namespace

TfrmMainWindow::TfrmMainWindow(TWizardEnvironment AEnvironment)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmMain");
  setWindowTitle(ToQString(texts::SWindowCaption));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(WindowClientWidth, WindowClientHeight);
  CreateControls();
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    move(Screen->availableGeometry().center() - rect().center());
  }
  FWizard = std::make_unique<TfrmMain>(*this, std::move(AEnvironment));
  FWizard->RunHandler([this] { FWizard->FormCreate(); });
}

TfrmMainWindow::~TfrmMainWindow() = default;

QLabel* TfrmMainWindow::CreateWrappedLabel(QWidget* AParent, TControlId AId) {
  auto* Label = new QLabel(AParent);
  Label->setObjectName(NameOf(AId));
  Label->setTextFormat(Qt::PlainText);  // every text the wizard shows reads as written
  Label->setText(CaptionOf(AId));
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QRect Place = PlaceOf(AId);
  Label->setGeometry(Place.x(), Place.y(), Place.width(), Label->heightForWidth(Place.width()));
  return Label;
}

// Made in the order they read, pages before the buttons below them: that is the order Tab goes
// round in.
void TfrmMainWindow::CreateControls() {
  UpdateLogo_Image = new QLabel(this);
  UpdateLogo_Image->setObjectName(NameOf(TControlId::UpdateLogo_Image));
  UpdateLogo_Image->setGeometry(PlaceOf(TControlId::UpdateLogo_Image));
  UpdateLogo_Image->setPixmap(ToPixmap(LogoPicture()));

  UpdatePages_Notebook = new QStackedWidget(this);
  UpdatePages_Notebook->setObjectName(NameOf(TControlId::UpdatePages_Notebook));
  UpdatePages_Notebook->setGeometry(PlaceOf(TControlId::UpdatePages_Notebook));
  UpdatePages_Notebook->addWidget(CreateInfoPage());
  UpdatePages_Notebook->addWidget(CreateSelectDBPage());
  UpdatePages_Notebook->addWidget(CreateUpdatePage());

  CreateToolsPanel();

  DebugMode_Label = new QLabel(this);
  DebugMode_Label->setObjectName(NameOf(TControlId::DebugMode_Label));
  DebugMode_Label->setTextFormat(Qt::PlainText);
  DebugMode_Label->move(PlaceOf(TControlId::DebugMode_Label).topLeft());  // sized to its text once it has one
}

// The notebook gives its pages their places.
QWidget* TfrmMainWindow::CreateInfoPage() {
  auto* Page = new QWidget;
  Page->setObjectName(NameOf(TControlId::Info_Page));
  AppTitle_Label = CreateWrappedLabel(Page, TControlId::AppTitle_Label);
  DBVersionInfo_Label = CreateWrappedLabel(Page, TControlId::DBVersionInfo_Label);
  return Page;
}

QWidget* TfrmMainWindow::CreateSelectDBPage() {
  auto* Page = new QWidget;
  Page->setObjectName(NameOf(TControlId::SelectDB_Page));
  SelectDB_Label = CreateWrappedLabel(Page, TControlId::SelectDB_Label);

  SelectDB_ButtonEdit = new QWidget(Page);
  SelectDB_ButtonEdit->setObjectName(NameOf(TControlId::SelectDB_ButtonEdit));
  SelectDB_ButtonEdit->setGeometry(PlaceOf(TControlId::SelectDB_ButtonEdit));
  SelectDB_Edit = new QLineEdit(SelectDB_ButtonEdit);
  SelectDB_Edit->setObjectName(NameOf(TControlId::SelectDB_Edit));
  SelectDB_Edit->setGeometry(PlaceOf(TControlId::SelectDB_Edit));
  SelectDB_EllipsisButton = new QToolButton(SelectDB_ButtonEdit);
  SelectDB_EllipsisButton->setObjectName(NameOf(TControlId::SelectDB_EllipsisButton));
  SelectDB_EllipsisButton->setText(CaptionOf(TControlId::SelectDB_EllipsisButton));
  SelectDB_EllipsisButton->setGeometry(PlaceOf(TControlId::SelectDB_EllipsisButton));
  connect(SelectDB_EllipsisButton, &QToolButton::clicked, this,
          [this] { FWizard->RunHandler([this] { FWizard->SelectDB_ButtonEditPropertiesButtonClick(); }); });
  return Page;
}

QWidget* TfrmMainWindow::CreateUpdatePage() {
  auto* Page = new QWidget;
  Page->setObjectName(NameOf(TControlId::Update_Page));
  UpdateLog_Label = new QLabel(CaptionOf(TControlId::UpdateLog_Label), Page);
  UpdateLog_Label->setObjectName(NameOf(TControlId::UpdateLog_Label));
  UpdateLog_Label->setTextFormat(Qt::PlainText);
  const QRect LabelPlace = PlaceOf(TControlId::UpdateLog_Label);
  UpdateLog_Label->setGeometry(LabelPlace.x(), LabelPlace.y(), LabelPlace.width(),
                               UpdateLog_Label->sizeHint().height());

  Backup_ProgressBar = new QProgressBar(Page);
  Backup_ProgressBar->setObjectName(NameOf(TControlId::Backup_ProgressBar));
  Backup_ProgressBar->setGeometry(PlaceOf(TControlId::Backup_ProgressBar));
  Backup_ProgressBar->setRange(0, ProgressSteps);
  Backup_ProgressBar->setTextVisible(false);
  Backup_ProgressBar->hide();

  UpdateLog_Memo = new QPlainTextEdit(Page);
  UpdateLog_Memo->setObjectName(NameOf(TControlId::UpdateLog_Memo));
  UpdateLog_Memo->setGeometry(PlaceOf(TControlId::UpdateLog_Memo));
  UpdateLog_Memo->setReadOnly(true);
  UpdateLog_Memo->setTabChangesFocus(true);
  UpdateLog_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  UpdateLog_Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  UpdateLog_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette Palette = UpdateLog_Memo->palette();
  Palette.setColor(QPalette::Base, Palette.color(QPalette::Button));
  UpdateLog_Memo->setPalette(Palette);
  return Page;
}

void TfrmMainWindow::CreateToolsPanel() {
  UpdateTools_Panel = new QFrame(this);
  UpdateTools_Panel->setObjectName(NameOf(TControlId::UpdateTools_Panel));
  UpdateTools_Panel->setGeometry(PlaceOf(TControlId::UpdateTools_Panel));
  auto* Bevel = new QFrame(UpdateTools_Panel);
  Bevel->setObjectName(NameOf(TControlId::UpdateTools_Bevel));
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Sunken);
  Bevel->setGeometry(PlaceOf(TControlId::UpdateTools_Bevel));

  Next_Button = new QPushButton(CaptionOf(TControlId::Next_Button), UpdateTools_Panel);
  Next_Button->setObjectName(NameOf(TControlId::Next_Button));
  Next_Button->setGeometry(PlaceOf(TControlId::Next_Button));
  Next_Button->setDefault(true);
  connect(Next_Button, &QPushButton::clicked, this,
          [this] { FWizard->RunHandler([this] { FWizard->Next_ButtonClick(); }); });

  Cancel_Button = new QPushButton(CaptionOf(TControlId::Cancel_Button), UpdateTools_Panel);
  Cancel_Button->setObjectName(NameOf(TControlId::Cancel_Button));
  Cancel_Button->setGeometry(PlaceOf(TControlId::Cancel_Button));
  Cancel_Button->setAutoDefault(false);
  connect(Cancel_Button, &QPushButton::clicked, this,
          [this] { FWizard->RunHandler([this] { FWizard->Cancel_ButtonClick(); }); });
}

void TfrmMainWindow::SetActivePage(int APageIndex) {
  UpdatePages_Notebook->setCurrentIndex(APageIndex);
  PageControl()->setFocus(Qt::OtherFocusReason);
}

int TfrmMainWindow::ActivePage() const { return UpdatePages_Notebook->currentIndex(); }

// Where the keys go on a page: on the first page to Next, which is all there is to do; on the
// selection page to the path box, from which Enter presses Next once a file is chosen; on the
// update page to the log, where Enter starts nothing and the arrow keys scroll.
QWidget* TfrmMainWindow::PageControl() const {
  switch (ActivePage()) {
    case InfoPage:
      return Next_Button;
    case SelectDBPage:
      return SelectDB_Edit;
    default:
      return UpdateLog_Memo;
  }
}

void TfrmMainWindow::SetNextEnabled(bool AEnabled) {
  // Left to itself, Qt hands the focus of a disabled button on to the next control, Отмена,
  // where Enter would ask to leave instead of going on.
  if (!AEnabled && focusWidget() == Next_Button && PageControl() != Next_Button) {
    PageControl()->setFocus(Qt::OtherFocusReason);
  }
  Next_Button->setEnabled(AEnabled);
}

void TfrmMainWindow::SetLabelText(TWizardLabel ALabel, const std::string& AText) {
  if (ALabel == TWizardLabel::DebugMode) {
    DebugMode_Label->setText(ToQString(AText));
    DebugMode_Label->adjustSize();
    return;
  }
  const bool Title = ALabel == TWizardLabel::AppTitle;
  QLabel* Label = Title ? AppTitle_Label : DBVersionInfo_Label;
  Label->setText(ToQString(AText));
  FitWrappedLabel(Label, Title ? TControlId::AppTitle_Label : TControlId::DBVersionInfo_Label);
}

void TfrmMainWindow::SetTitleFont(int APointsLarger, bool ABold) {
  QFont Font = font();
  Font.setPointSize(Font.pointSize() + APointsLarger);
  Font.setBold(ABold);
  AppTitle_Label->setFont(Font);
  FitWrappedLabel(AppTitle_Label, TControlId::AppTitle_Label);
}

void TfrmMainWindow::SetDBFileText(const std::string& AText) { SelectDB_Edit->setText(ToQString(AText)); }

void TfrmMainWindow::SetCancelCaption(const std::string& ACaption) { Cancel_Button->setText(ToQString(ACaption)); }

std::optional<std::string> TfrmMainWindow::RunOpenDialog() {
  QFileDialog Dialog(this);
  Dialog.setObjectName("DBOpenDialog");
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setNameFilter(ToQString(texts::SDatabaseFileFilter));
  Dialog.setDefaultSuffix(QStringLiteral("fdb"));
  const bool Chosen = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
  // The ellipsis belongs to the path box: the keys go back there, not to the button, whether the
  // dialog was opened with the mouse or with the keyboard.
  SelectDB_Edit->setFocus(Qt::OtherFocusReason);
  TakeKeyboardBack();
  if (!Chosen) {
    return std::nullopt;
  }
  // The name's bytes on disk, as the system's calls and the database engine take it.
  return QFile::encodeName(QFileInfo(Dialog.selectedFiles().constFirst()).absoluteFilePath()).toStdString();
}

// As an owner window on Windows does once its dialog or box has closed. Not every window
// manager gives the keyboard back to the window (none does under a bare X server, as with
// xvfb-run), and then the user's keys would go nowhere.
void TfrmMainWindow::TakeKeyboardBack() {
  if (isVisible() && QApplication::activeModalWidget() == nullptr) {
    activateWindow();
  }
}

namespace {

// Keeps Escape and the close box from answering a Yes/No question, as on Windows: the user says
// Yes or No.
class TAnswerByButtonsOnly final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* /*AWatched*/, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Close) {
      AEvent->ignore();
      return true;
    }
    return AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape;
  }
};

}  // namespace

TModalResult TfrmMainWindow::ShowMessageBox(const TMessageBox& ABox) {
  const bool Owned = ABox.Owner == TMessageOwner::Application;
  QMessageBox Box(Owned ? this : nullptr);
  Box.setObjectName(Owned ? "ApplicationMessageBox" : "OwnerlessMessageBox");
  Box.setTextFormat(Qt::PlainText);
  Box.setText(ToQString(ABox.Text));
  Box.setWindowTitle(ABox.Caption ? ToQString(*ABox.Caption) : QString());
  Box.setIcon(ABox.Icon == TMessageIcon::Error      ? QMessageBox::Critical
              : ABox.Icon == TMessageIcon::Question ? QMessageBox::Question
                                                    : QMessageBox::Information);
  TAnswerByButtonsOnly ButtonsOnly;
  if (ABox.Buttons == TMessageButtons::YesNo) {
    Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    Box.setDefaultButton(ABox.DefaultNo ? QMessageBox::No : QMessageBox::Yes);
    Box.installEventFilter(&ButtonsOnly);
  } else {
    Box.setStandardButtons(QMessageBox::Ok);
    Box.setDefaultButton(QMessageBox::Ok);
  }
  int Pressed = QMessageBox::NoButton;
  ++FOpenBoxes;
  const auto Closed = qScopeGuard([this] { --FOpenBoxes; });
  if (Owned) {
    Box.setWindowModality(Qt::ApplicationModal);
    Pressed = Box.exec();
  } else {
    // The step that shows the box waits for the answer while the window stays usable.
    Box.setWindowModality(Qt::NonModal);
    QEventLoop Loop;
    connect(&Box, &QMessageBox::finished, &Loop, [&](int AResult) {
      Pressed = AResult;
      Loop.quit();
    });
    Box.show();
    Loop.exec();
  }
  TakeKeyboardBack();
  if (ABox.Buttons == TMessageButtons::Ok) {
    return TModalResult::Ok;
  }
  return Pressed == QMessageBox::Yes ? TModalResult::Yes : TModalResult::No;
}

void TfrmMainWindow::AppendLogLine(const std::string& ALine) {
  UpdateLog_Memo->appendPlainText(ToQString(ALine));
}

void TfrmMainWindow::ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) {
  const auto Steps = ATotal == 0 ? 0 : static_cast<int>(static_cast<double>(ADone) / static_cast<double>(ATotal) * ProgressSteps);
  Backup_ProgressBar->setValue(std::clamp(Steps, 0, ProgressSteps));
  Backup_ProgressBar->show();
}

void TfrmMainWindow::HideProgress() { Backup_ProgressBar->hide(); }

void TfrmMainWindow::RunOnWindowThread(std::function<void()> ATask) {
  QMetaObject::invokeMethod(this, std::move(ATask), Qt::QueuedConnection);
}

void TfrmMainWindow::CloseWindow() { close(); }

void TfrmMainWindow::Terminate() {
  FTerminated = true;
  QCoreApplication::exit(0);
}

// The window's locale is the user's unless a test gives it another; changing it announces a
// change of settings.
TLocaleTimeSettings TfrmMainWindow::ReadLocaleTimeSettings() const { return ReadTimeSettings(locale()); }

void TfrmMainWindow::closeEvent(QCloseEvent* AEvent) {
  bool CanClose = true;
  FWizard->RunHandler([&] { FWizard->FormCloseQuery(CanClose); });
  AEvent->setAccepted(CanClose);
}

// Enter presses the focused button, as on Windows; elsewhere in the window it presses Next, the
// default button (a plain widget, unlike a dialog, gives its default button no Enter of its
// own). Escape does what Cancel does. Not while a box of the wizard's is open.
void TfrmMainWindow::keyPressEvent(QKeyEvent* AEvent) {
  const bool Enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
  if (FOpenBoxes == 0 && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (Enter) {
      auto* Focused = qobject_cast<QAbstractButton*>(focusWidget());
      QAbstractButton* Pressed = Focused != nullptr ? Focused : Next_Button;
      if (Pressed->isEnabled()) {
        Pressed->click();
      }
      return;
    }
    if (AEvent->key() == Qt::Key_Escape) {
      Cancel_Button->click();
      return;
    }
  }
  QWidget::keyPressEvent(AEvent);
}

void TfrmMainWindow::changeEvent(QEvent* AEvent) {
  if (AEvent->type() == QEvent::LocaleChange) {
    FWizard->SettingsChanged();
  }
  QWidget::changeEvent(AEvent);
}

int RunProgram(int AArgc, char** AArgv, const package::TResourceSource& AResources) {
  // Taken before Qt removes its own options from the arguments: the debug switch counts only
  // as the very first argument the program was given.
  std::vector<std::string> Arguments;
  for (int Index = 1; Index < AArgc; ++Index) {
    Arguments.emplace_back(AArgv[Index]);
  }
  // Before the application object, which would end the program in an abort and a page of the
  // toolkit's own messages.
  if (!HasDisplay(ReadDisplaySettings(), Arguments)) {
    platform::TConsole Console;
    Console.WriteError(NoDisplayMessage(ProgramName(AArgc > 0 ? AArgv[0] : "")));
    return static_cast<int>(TExitStatus::NoDisplay);
  }
  QApplication Application(AArgc, AArgv);
  return RunWizard(TStartOptions{AResources, Arguments, QCoreApplication::applicationFilePath().toStdString()});
}

std::unique_ptr<QTranslator> InstallToolkitTranslation(const QLocale& ALocale) {
  auto Translator = std::make_unique<QTranslator>();
  if (!Translator->load(ALocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  QCoreApplication::installTranslator(Translator.get());
  return Translator;
}

int RunWizard(const TStartOptions& AOptions) {
  // After the application object, which has set the locale from the environment as it stands.
  platform::TakeUserLocale();
  // The standard dialogs and buttons in the user's language; the wizard's own texts are fixed.
  const auto Translator = InstallToolkitTranslation(QLocale());
  const TClientLibraryStart Client =
      StartClientLibrary(AOptions.ClientLibraryNames, ToStdString(QFileInfo(ToQString(AOptions.ExecutablePath)).fileName()),
                         reinterpret_cast<std::uintptr_t>(&RunWizard));
  if (!Client.Library) {
    // Nothing of the wizard exists yet: the last-resort display of the run-time library.
    QMessageBox Box(QMessageBox::Critical, QString::fromLatin1(texts::SApplicationErrorCaption),
                    ToQString(Client.ErrorText), QMessageBox::Ok);
    Box.setObjectName("ApplicationErrorBox");
    Box.setTextFormat(Qt::PlainText);
    Box.exec();
    return 1;
  }
  TfrmMainWindow Window(
      TWizardEnvironment{AOptions.Resources, Client.Library, AOptions.Arguments, AOptions.ExecutablePath});
  if (Window.Terminated()) {
    return 0;
  }
  Window.show();
  return QApplication::exec();
}

}  // namespace app
