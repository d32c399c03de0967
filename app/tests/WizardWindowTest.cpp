#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "update/RunFiles.h"
#include "app/qt/DisplayCheck.h"
#include "app/qt/LocaleSettings.h"
#include "app/qt/ufrmMainWindow.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/WindowProbe.h"
#include "app/tests/WindowUser.h"
#include "package/EmbeddedResources.h"
#include "testsupport/DatabaseVariants.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/TempFolder.h"

using namespace app;
using namespace app::testing;

namespace {

using testsupport::EmbeddedDescriptor;

// Answers the next modal box or dialog once it shows, and remembers what it said.
class TModalAnswerer {
public:
  explicit TModalAnswerer(std::function<void(QWidget*)> AAnswer) : FAnswer(std::move(AAnswer)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (QWidget* Modal = QApplication::activeModalWidget()) {
        FTimer.stop();
        FAnswer(Modal);
      }
    });
    FTimer.start();
  }

private:
  std::function<void(QWidget*)> FAnswer;
  QTimer FTimer;
};

// Chooses AFile in the file dialog by typing its full path, as a user may: the dialog reads
// its folders in the background, so selecting through its views would race with that.
void ChooseFile(QWidget* AModal, const QString& AFile) {
  auto* Dialog = qobject_cast<QFileDialog*>(AModal);
  QVERIFY(Dialog != nullptr);
  auto* FileNameEdit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(FileNameEdit != nullptr);
  FileNameEdit->setText(AFile);
  QMetaObject::invokeMethod(Dialog, "accept");
  QTRY_VERIFY(!Dialog->isVisible());
}

// A disk on which every slice of a copy takes a while, and the first one longer.
class TSlowDisk final : public testsupport::TForwardingFileOperations {
public:
  explicit TSlowDisk(std::chrono::milliseconds AFirstSlice = std::chrono::milliseconds(30))
      : FFirstSlice(AFirstSlice) {}

  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    bool First = true;
    return TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, [&](std::uint64_t ACopied, std::uint64_t ATotal) {
      std::this_thread::sleep_for(std::exchange(First, false) ? FFirstSlice : std::chrono::milliseconds(30));
      AProgress(ACopied, ATotal);
    });
  }

private:
  std::chrono::milliseconds FFirstSlice;
};

// A first block that changes the database and a second of one long statement, AIterations
// turns of a loop in the engine.
std::string LongStatementScript(std::uint64_t AIterations) {
  return testing::SChangeBlock + "--block--\r\n" + testing::LongStatementBlock(AIterations);
}



// A visible box of the wizard's with this object name ("ApplicationMessageBox" or
// "OwnerlessMessageBox") and this text.
std::function<QWidget*()> BoxSaying(const char* AName, const QString& AText) {
  return [=]() -> QWidget* {
    for (QWidget* Widget : QApplication::topLevelWidgets()) {
      auto* Box = qobject_cast<QMessageBox*>(Widget);
      if (Box != nullptr && Box->isVisible() && Box->objectName() == QLatin1String(AName) &&
          (AText.isEmpty() || Box->text() == AText)) {
        return Box;
      }
    }
    return nullptr;
  };
}


std::function<void(QWidget*)> Press(QMessageBox::StandardButton AButton) {
  return [AButton](QWidget* ABox) { qobject_cast<QMessageBox*>(ABox)->button(AButton)->click(); };
}

struct TSeenBox {
  QString Title;
  QString Text;
};

std::function<void(QWidget*)> PressInBox(QMessageBox::StandardButton AButton, TSeenBox& ASeen) {
  return [AButton, &ASeen](QWidget* AModal) {
    auto* Box = qobject_cast<QMessageBox*>(AModal);
    QVERIFY(Box != nullptr);
    ASeen = {Box->windowTitle(), Box->text()};
    Box->button(AButton)->click();
  };
}

}  // namespace

package::TUpdatePackage EmbeddedPackage() {
  package::TUpdatePackage Package;
  if (!package::LoadUpdateInfo(package::EmbeddedResources(), Package)) {
    qFatal("the embedded package does not load");
  }
  return Package;
}

class WizardWindowTest : public QObject {
  Q_OBJECT

private:
  std::unique_ptr<TfrmMainWindow> CreateWindow(std::shared_ptr<platform::TFileOperations> AFiles = nullptr,
                                               std::function<platform::TLocalDateTime()> AClock = nullptr,
                                               const package::TResourceSource& APackage = package::EmbeddedResources()) {
    TWizardEnvironment Environment{APackage, db::TIBClientLibrary::Load(), {}, "/usr/bin/dbupdate"};
    if (AFiles) {
      Environment.FileOperations = std::move(AFiles);
    }
    if (AClock) {
      Environment.Clock = std::move(AClock);
    }
    return std::make_unique<TfrmMainWindow>(std::move(Environment));
  }

  template <typename T>
  static T* Find(QWidget& AWindow, const char* AName) {
    T* Widget = AWindow.findChild<T*>(QString::fromLatin1(AName));
    if (Widget == nullptr) {
      qFatal("no control %s", AName);
    }
    return Widget;
  }

  static QString PageName(TfrmMainWindow& AWindow) {
    return Find<QStackedWidget>(AWindow, "UpdatePages_Notebook")->currentWidget()->objectName();
  }

  // Chooses AFile through the ellipsis button and the file dialog, as the user does.
  static void ChooseDatabase(TfrmMainWindow& AWindow, const QString& AFile) {
    TModalAnswerer Choose([&](QWidget* AModal) { ChooseFile(AModal, AFile); });
    QTest::mouseClick(Find<QToolButton>(AWindow, "SelectDB_EllipsisButton"), Qt::LeftButton);
  }

  // The window's loop until the run has ended.
  static void WaitForRun(TfrmMainWindow& AWindow) {
    QTRY_VERIFY_WITH_TIMEOUT(!AWindow.Wizard().UpdateRunning(), 120000);
  }

  // Shows the window, goes on to the selection page and chooses AFile; the Next button.
  static QPushButton* WalkToSelection(TfrmMainWindow& AWindow, const QString& AFile) {
    AWindow.show();
    auto* Next = Find<QPushButton>(AWindow, "Next_Button");
    QTest::mouseClick(Next, Qt::LeftButton);
    ChooseDatabase(AWindow, AFile);
    return Next;
  }

private slots:
  void ControlsStandWhereTheLayoutPutsThem() {
    auto Window = CreateWindow();
    QCOMPARE(Window->windowTitle(), QStringLiteral("Мастер обновления базы данных"));
    QCOMPARE(Window->size(), QSize(609, 393));
    QCOMPARE(Window->minimumSize(), Window->maximumSize());
    QVERIFY(!(Window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(Window->windowFlags() & Qt::WindowMaximizeButtonHint));

    const std::vector<std::pair<const char*, QRect>> Places = {
        {"UpdateLogo_Image", {0, 0, 177, 337}},      {"UpdatePages_Notebook", {176, 0, 433, 337}},
        {"UpdateLog_Memo", {16, 56, 401, 265}},      {"UpdateTools_Panel", {176, 336, 433, 57}},
        {"Next_Button", {233, 16, 89, 25}},          {"Cancel_Button", {328, 16, 89, 25}},
    };
    for (const auto& [Name, Place] : Places) {
      QCOMPARE(Find<QWidget>(*Window, Name)->geometry(), Place);
    }
    for (const char* Name : {"AppTitle_Label", "DBVersionInfo_Label", "SelectDB_Label", "SelectDB_ButtonEdit"}) {
      QCOMPARE(Find<QWidget>(*Window, Name)->x(), 16);
      QCOMPARE(Find<QWidget>(*Window, Name)->width(), 401);
    }
    QCOMPARE(Find<QWidget>(*Window, "DBVersionInfo_Label")->y(), 88);
    QCOMPARE(Find<QWidget>(*Window, "SelectDB_ButtonEdit")->y(), 112);
    QCOMPARE(Find<QWidget>(*Window, "DebugMode_Label")->pos(), QPoint(8, 343));

    QCOMPARE(Find<QLabel>(*Window, "AppTitle_Label")->text(), QString::fromStdString(EmbeddedPackage().FUpdTitle));
    QVERIFY(Find<QLabel>(*Window, "AppTitle_Label")->font().bold());
    QCOMPARE(Find<QLabel>(*Window, "AppTitle_Label")->font().pointSize(), 14);
    QCOMPARE(Find<QLabel>(*Window, "DBVersionInfo_Label")->text(), QString());
    QCOMPARE(Find<QLabel>(*Window, "DebugMode_Label")->text(), QString());
    QCOMPARE(Find<QPushButton>(*Window, "Next_Button")->text(), QStringLiteral("Далее >"));
    QVERIFY(Find<QPushButton>(*Window, "Next_Button")->isDefault());
    QCOMPARE(Find<QPushButton>(*Window, "Cancel_Button")->text(), QStringLiteral("Отмена"));
    QCOMPARE(Find<QLabel>(*Window, "UpdateLog_Label")->text(), QStringLiteral("Обновление базы данных"));
    QVERIFY(Find<QPlainTextEdit>(*Window, "UpdateLog_Memo")->isReadOnly());
    QVERIFY(!Find<QLabel>(*Window, "UpdateLogo_Image")->pixmap().isNull());
    // The logo the program carries decoded is logo.jpg pixel for pixel.
    QCOMPARE(Find<QLabel>(*Window, "UpdateLogo_Image")->pixmap().toImage(),
             QImage(QStringLiteral(DBUPDATE_LOGO_FILE)).convertToFormat(QImage::Format_RGB32));
    auto* Pages = Find<QStackedWidget>(*Window, "UpdatePages_Notebook");
    QCOMPARE(Pages->count(), 3);
    QCOMPARE(Pages->currentWidget()->objectName(), QStringLiteral("INFO"));
  }

  void WalksFromInfoToSelectionAndChoosesAFile() {
    QTemporaryDir Folder;
    const QString DatabaseFile = Folder.filePath(QStringLiteral("client.fdb"));
    QFile(DatabaseFile).open(QIODevice::WriteOnly);

    auto Window = CreateWindow();
    Window->show();
    auto* Next = Find<QPushButton>(*Window, "Next_Button");
    auto* Pages = Find<QStackedWidget>(*Window, "UpdatePages_Notebook");
    QTest::mouseClick(Next, Qt::LeftButton);
    QCOMPARE(Pages->currentWidget()->objectName(), QStringLiteral("SELECTDB"));
    QVERIFY(!Next->isEnabled());

    QString Filter;
    TModalAnswerer Answerer([&](QWidget* AModal) {
      auto* Dialog = qobject_cast<QFileDialog*>(AModal);
      QVERIFY(Dialog != nullptr);
      Filter = Dialog->nameFilters().join(u';');
      QCOMPARE(Dialog->defaultSuffix(), QStringLiteral("fdb"));
      ChooseFile(Dialog, DatabaseFile);
    });
    QTest::mouseClick(Find<QToolButton>(*Window, "SelectDB_EllipsisButton"), Qt::LeftButton);
    QCOMPARE(Filter, QStringLiteral("Базы данных (*.fdb)"));
    QVERIFY(Next->isEnabled());
    QCOMPARE(Find<QLineEdit>(*Window, "SelectDB_Edit")->text(), DatabaseFile);
    QCOMPARE(QString::fromStdString(Window->Wizard().DBFileName()), DatabaseFile);

    TSeenBox Seen;
    TModalAnswerer No(PressInBox(QMessageBox::No, Seen));
    QVERIFY(!Window->close());
    QCOMPARE(Seen.Title, QStringLiteral("Выход"));
    QCOMPARE(Seen.Text, QStringLiteral("Выйти из программы обновления?"));
    QVERIFY(Window->isVisible());
  }

  void RunsTheUpdateAndShowsItsLog() {
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow();
    auto* Next = WalkToSelection(*Window, DatabaseFile);

    TSeenBox Question;
    TModalAnswerer Yes(PressInBox(QMessageBox::Yes, Question));
    QTest::mouseClick(Next, Qt::LeftButton);
    WaitForRun(*Window);
    QCOMPARE(Question.Text, QStringLiteral("Удалить резервную копию базы данных?"));
    QCOMPARE(Find<QStackedWidget>(*Window, "UpdatePages_Notebook")->currentWidget()->objectName(),
             QStringLiteral("UPDATE"));
    QVERIFY(!Next->isEnabled());
    QCOMPARE(Find<QPushButton>(*Window, "Cancel_Button")->text(), QStringLiteral("Закрыть"));
    const QStringList Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo")->toPlainText().split(u'\n');
    // The backup, connecting, the checks, a line per block, the end and the deleted backup.
    QCOMPARE(Log.size(), static_cast<qsizetype>(testsupport::PackageScriptBlocks().size() + 5));
    QVERIFY(Log.first().startsWith(u'['));
    QVERIFY(Log.first().endsWith(QStringLiteral("] Резервная копия базы данных успешно создана;")));
    QVERIFY(Log.last().endsWith(QStringLiteral("] Резервная копия базы данных удалена;")));
    QVERIFY2(Window->close(), "a complete update closes without a question");
  }

  // While the run goes on, a timer of the window's keeps firing: it sees the copy's progress bar
  // and the log growing line by line.
  void StaysAliveAndShowsTheCopysProgressDuringTheRun() {
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow(std::make_shared<TSlowDisk>(std::chrono::milliseconds(300)));
    auto* Next = WalkToSelection(*Window, DatabaseFile);
    auto* Progress = Find<QProgressBar>(*Window, "Backup_ProgressBar");
    auto* Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo");
    QVERIFY(!Progress->isVisible());
    std::vector<int> ProgressSeen;
    std::set<int> LogSizesSeen;
    QTimer Watcher;
    Watcher.setInterval(5);
    connect(&Watcher, &QTimer::timeout, [&] {
      if (Progress->isVisible()) {
        ProgressSeen.push_back(Progress->value());
      }
      LogSizesSeen.insert(Log->blockCount());
    });
    Watcher.start();

    TSeenBox Question;
    TModalAnswerer Yes(PressInBox(QMessageBox::Yes, Question));
    QTest::mouseClick(Next, Qt::LeftButton);
    WaitForRun(*Window);
    Watcher.stop();

    QCOMPARE(Question.Text, QStringLiteral("Удалить резервную копию базы данных?"));
    QVERIFY2(ProgressSeen.size() >= 2, "the bar shows while the copy runs");
    QVERIFY(std::is_sorted(ProgressSeen.begin(), ProgressSeen.end()));
    QVERIFY(ProgressSeen.front() < Progress->maximum());
    QVERIFY(!Progress->isVisible());
    // The 15 blocks of the update 1.2.1 make a log long enough to see it grow; a short package
    // may run between two turns of the timer. Lines that came meanwhile show together.
    if (testsupport::EmbedsUpdate121()) {
      QVERIFY2(LogSizesSeen.size() >= 4, qPrintable(QString::number(LogSizesSeen.size())));
    }
    QCOMPARE(Progress->geometry().bottom() < Log->geometry().top(), true);
    QCOMPARE(Log->geometry(), QRect(16, 56, 401, 265));
  }

  // Enter presses the focused button and Next from anywhere else; Escape asks to leave. Enter on
  // Отмена asks to leave and starts nothing. The focus moves only as a person moves it.
  void EnterPressesTheFocusedButtonElseNext() {
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow();
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(Window.get()));
    auto* Next = Find<QPushButton>(*Window, "Next_Button");
    auto* Cancel = Find<QPushButton>(*Window, "Cancel_Button");
    auto* PathBox = Find<QLineEdit>(*Window, "SelectDB_Edit");
    TBoxWatcher Boxes({{QStringLiteral("Удалить резервную копию базы данных?"), QMessageBox::Yes}});
    PressKey(Qt::Key_Return);
    QCOMPARE(PageName(*Window), QStringLiteral("SELECTDB"));
    PressKey(Qt::Key_Return);
    QVERIFY2(PageName(*Window) == QStringLiteral("SELECTDB"), "Next is disabled yet");
    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("SelectDB_EllipsisButton"));
    {
      TUserScript User({{FileDialogWithTheKeyboard, TypePathAndReturn(DatabaseFile)}});
      PressKey(Qt::Key_Return);
      QCOMPARE(User.Done(), std::size_t{1});
    }
    QCOMPARE(PathBox->text(), DatabaseFile);
    QVERIFY(Next->isEnabled());
    for (int Tab = 0; Tab < 3; ++Tab) {
      PressKey(Qt::Key_Tab);
    }
    QTRY_COMPARE(FocusName(), QStringLiteral("Cancel_Button"));
    for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Escape}) {
      PressKey(Key);
      QTRY_COMPARE(Boxes.Seen().size(), qsizetype{Key == Qt::Key_Return ? 1 : 2});
      QCOMPARE(Boxes.Seen().last(), QStringLiteral("Выйти из программы обновления? [Yes]"));
      QVERIFY(Window->isVisible());
      QCOMPARE(PageName(*Window), QStringLiteral("SELECTDB"));
      QCOMPARE(QDir(QString::fromStdString(Folder.Path().string())).entryList(QDir::Files | QDir::Hidden),
               QStringList{QStringLiteral("demo.fdb")});
    }
    PressKey(Qt::Key_Tab);
    QTRY_COMPARE(FocusName(), QStringLiteral("SelectDB_Edit"));
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    WaitForRun(*Window);
    QCOMPARE(Boxes.Seen().size(), qsizetype{3});
    QCOMPARE(Boxes.Seen().last(), QStringLiteral("Удалить резервную копию базы данных? [Yes]"));
    QCOMPARE(PageName(*Window), QStringLiteral("UPDATE"));
    QCOMPARE(Cancel->text(), QStringLiteral("Закрыть"));
  }

  // The way through the wizard that people take every day: Return on the first page, the file
  // chosen through "…" (a mouse click, or Tab and Space), its path typed into the dialog and
  // Return, and Return once more: the update starts, with no box on the way. Every key goes
  // where the window itself put the focus.
  void ReturnAfterChoosingTheFileStartsTheUpdate_data() {
    QTest::addColumn<bool>("KeyboardOnly");
    QTest::newRow("mouse on the ellipsis") << false;
    QTest::newRow("keyboard only") << true;
  }

  void ReturnAfterChoosingTheFileStartsTheUpdate() {
    QFETCH(bool, KeyboardOnly);
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow();
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(Window.get()));
    TBoxWatcher Boxes;  // No to whatever asks: leaving, or deleting the backup
    PressKey(Qt::Key_Return);
    QCOMPARE(PageName(*Window), QStringLiteral("SELECTDB"));
    {
      TUserScript User({{FileDialogWithTheKeyboard, TypePathAndReturn(DatabaseFile)}});
      if (KeyboardOnly) {
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Space);
      } else {
        QTest::mouseClick(Find<QToolButton>(*Window, "SelectDB_EllipsisButton"), Qt::LeftButton);
      }
      QCOMPARE(User.Done(), std::size_t{1});
    }
    QCOMPARE(Find<QLineEdit>(*Window, "SelectDB_Edit")->text(), DatabaseFile);
    QTRY_COMPARE(FocusName(), QStringLiteral("SelectDB_Edit"));
    PressKey(Qt::Key_Return);
    WaitForRun(*Window);
    QCOMPARE(Boxes.Seen(), QStringList{QStringLiteral("Удалить резервную копию базы данных? [Yes]")});
    QCOMPARE(PageName(*Window), QStringLiteral("UPDATE"));
    const QString Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo")->toPlainText();
    QVERIFY2(Log.contains(QStringLiteral("] Резервная копия базы данных успешно создана;")), qPrintable(Log));
    const QStringList Files =
        QDir(QString::fromStdString(Folder.Path().string())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(Files.size(), qsizetype{2});
    QCOMPARE(Files.first(), QStringLiteral("demo.fdb"));
    QVERIFY2(update::IsBackupFileName(Files.last().toStdString()), qPrintable(Files.last()));
  }

  // Where the keyboard is on entering each page and after each thing a person does, and the
  // order in which Tab goes round each page: the reading order of the window's controls, leaving
  // out what cannot take the keyboard. A disabled Next never keeps it.
  void FocusFollowsThePagesAndTheTabOrderTheirReadingOrder() {
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow();
    auto* Ellipsis = Find<QToolButton>(*Window, "SelectDB_EllipsisButton");
    TBoxWatcher Boxes;  // No to leaving and to deleting the backup

    const std::map<QString, QStringList> TabOrders = {
        {QStringLiteral("INFO"), {"Next_Button", "Cancel_Button"}},
        {QStringLiteral("SELECTDB, no file"), {"SelectDB_Edit", "SelectDB_EllipsisButton", "Cancel_Button"}},
        {QStringLiteral("SELECTDB, a file"),
         {"SelectDB_Edit", "SelectDB_EllipsisButton", "Next_Button", "Cancel_Button"}},
        {QStringLiteral("UPDATE"), {"UpdateLog_Memo", "Cancel_Button"}},
    };
    const auto Key = [](Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
      return [=] { PressKey(AKey, AModifiers); };
    };
    const auto ThroughTheDialog = [](std::function<void()> AOpen, std::function<void(QWidget*)> AAnswer) {
      return [=] {
        TUserScript User({{FileDialogWithTheKeyboard, AAnswer}});
        AOpen();
        QCOMPARE(User.Done(), std::size_t{1});
      };
    };
    struct TStep {
      const char* Action;
      std::function<void()> Do;
      const char* Page;
      const char* Focus;
      const char* TabOrder = nullptr;  // Tab and Shift+Tab go round the page in this order
    };
    const TStep Steps[] = {
        {"the window shows", [&] { Window->show(); }, "INFO", "Next_Button", "INFO"},
        {"Return", Key(Qt::Key_Return), "SELECTDB", "SelectDB_Edit", "SELECTDB, no file"},
        {"a click on … and Escape in the dialog",
         ThroughTheDialog([&] { QTest::mouseClick(Ellipsis, Qt::LeftButton); }, PressKeyIn(Qt::Key_Escape)),
         "SELECTDB", "SelectDB_Edit"},
        {"Tab", Key(Qt::Key_Tab), "SELECTDB", "SelectDB_EllipsisButton"},
        {"Space, the path typed and Return",
         ThroughTheDialog(Key(Qt::Key_Space), TypePathAndReturn(DatabaseFile)), "SELECTDB", "SelectDB_Edit",
         "SELECTDB, a file"},
        {"Escape and No", Key(Qt::Key_Escape), "SELECTDB", "SelectDB_Edit"},
        {"Shift+Tab", Key(Qt::Key_Backtab, Qt::ShiftModifier), "SELECTDB", "Cancel_Button"},
        {"Shift+Tab", Key(Qt::Key_Backtab, Qt::ShiftModifier), "SELECTDB", "Next_Button"},
        {"Space: Next pressed, then disabled", Key(Qt::Key_Space), "UPDATE", "UpdateLog_Memo"},
        {"the run asks and ends", [&] { WaitForRun(*Window); }, "UPDATE", "UpdateLog_Memo", "UPDATE"},
        {"Return", Key(Qt::Key_Return), "UPDATE", "UpdateLog_Memo"},
    };
    for (const TStep& Step : Steps) {
      const QByteArray Where = QByteArray("after: ") + Step.Action;
      Step.Do();
      QVERIFY2(!QTest::currentTestFailed(), Where.constData());
      QVERIFY2(PageName(*Window) == QLatin1String(Step.Page), Where.constData());
      QTRY_VERIFY2(FocusName() == QLatin1String(Step.Focus), (Where + ", focus on " + FocusName().toUtf8()).constData());
      if (Step.TabOrder == nullptr) {
        continue;
      }
      const QStringList& Order = TabOrders.at(QString::fromLatin1(Step.TabOrder));
      QStringList Forward;
      QStringList Backward;
      for (qsizetype Turn = 0; Turn < Order.size(); ++Turn) {
        PressKey(Qt::Key_Tab);
        Forward << FocusName();
      }
      for (qsizetype Turn = 0; Turn < Order.size(); ++Turn) {
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        Backward.prepend(FocusName());
      }
      QStringList RoundFromTheFirst = Order.mid(1);
      RoundFromTheFirst << Order.first();
      QVERIFY2(Forward == RoundFromTheFirst, qPrintable(Where + ", Tab: " + Forward.join(u' ')));
      QVERIFY2(Backward == Order, qPrintable(Where + ", Shift+Tab: " + Backward.join(u' ')));
    }
    QCOMPARE(Boxes.Seen(), QStringList({QStringLiteral("Выйти из программы обновления? [Yes]"),
                                        QStringLiteral("Удалить резервную копию базы данных? [Yes]")}));
    QVERIFY(Window->isVisible());
  }

  // The button that Enter presses in each box of the wizard's, as the box shows it: Yes, but No
  // where Yes deletes the only copy of the database from before an interrupted update.
  void EachBoxDefaultsToItsSafeAnswer() {
    const testsupport::TTempFolder Interrupted;
    const std::string Backup = "kvorn_20261211_93015.tmp";
    testsupport::WriteFileBytes(Interrupted.File("client.fdb"), "half updated");
    testsupport::WriteFileBytes(Interrupted.File(Backup), "old contents");
    testsupport::WriteFileBytes(update::RunRecordFile(Interrupted.File("client.fdb")), update::FormatRunRecord(Backup));
    const QString BackupFile = QString::fromStdString(Interrupted.File(Backup));
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    auto Window = CreateWindow();
    auto* Ellipsis = Find<QToolButton>(*Window, "SelectDB_EllipsisButton");
    TBoxWatcher Boxes({{QStringLiteral("Удалить резервную копию базы данных?"), QMessageBox::Yes}});
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(Window.get()));
    PressKey(Qt::Key_Return);
    for (const QString& File : {QString::fromStdString(Interrupted.File("client.fdb")), DatabaseFile}) {
      TUserScript User({{FileDialogWithTheKeyboard, TypePathAndReturn(File)}});
      QTest::mouseClick(Ellipsis, Qt::LeftButton);
      QCOMPARE(User.Done(), std::size_t{1});
      if (File != DatabaseFile) {
        PressKey(Qt::Key_Escape);
      }
    }
    PressKey(Qt::Key_Return);
    WaitForRun(*Window);
    const QStringList Expected = {
        QStringLiteral("Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена "
                       "в файле %1. Восстановить базу данных из резервной копии? [Yes]").arg(BackupFile),
        QStringLiteral("Удалить резервную копию базы данных %1? Вернуть базу данных к состоянию до прерванного "
                       "обновления будет невозможно. [No]").arg(BackupFile),
        QStringLiteral("Резервная копия базы данных сохранена в файле %1. Пока база данных не восстановлена из неё "
                       "или она не удалена, обновить эту базу данных нельзя. [Ok]").arg(BackupFile),
        QStringLiteral("Выйти из программы обновления? [Yes]"),
        QStringLiteral("Удалить резервную копию базы данных? [Yes]"),
    };
    QCOMPARE(Boxes.Seen(), Expected);
  }

  // The window's loop turns all through a run whose first copy slice takes over a second and
  // whose one statement runs for seconds: nothing of the run holds the window's thread. (How long
  // the window waits at worst is measured by bench_window_wait; the wait seen here is printed.)
  void WindowTurnsThroughALongCopyAndALongStatement() {
    const testsupport::TTempFolder Folder;
    const QString DatabaseFile = QString::fromStdString(testsupport::MakeDemoDatabase(Folder));
    const testing::TMemoryResources Package(EmbeddedDescriptor(), LongStatementScript(20'000'000));
    auto Window = CreateWindow(std::make_shared<TSlowDisk>(std::chrono::milliseconds(1200)), nullptr, Package);
    auto* Next = WalkToSelection(*Window, DatabaseFile);
    auto* Progress = Find<QProgressBar>(*Window, "Backup_ProgressBar");
    auto* Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo");
    int TurnsInCopy = 0;
    int TurnsInStatement = 0;
    QTimer Watcher;
    Watcher.setInterval(5);
    connect(&Watcher, &QTimer::timeout, [&] {
      if (Progress->isVisible() && Progress->value() == 0) {
        ++TurnsInCopy;  // the first slice is under way
      } else if (Log->toPlainText().endsWith(QStringLiteral("Выполнение блока обновления 1;"))) {
        ++TurnsInStatement;
      }
    });
    Watcher.start();
    TSeenBox Question;
    TModalAnswerer Yes(PressInBox(QMessageBox::Yes, Question));
    testing::TWindowProbe Probe(Window.get());
    QTest::mouseClick(Next, Qt::LeftButton);
    WaitForRun(*Window);
    std::cout << "the window's longest wait for a call from another thread: " << Probe.Stop().count() << " ms\n";
    QCOMPARE(Question.Text, QStringLiteral("Удалить резервную копию базы данных?"));
    QVERIFY2(TurnsInCopy >= 10, qPrintable(QString::number(TurnsInCopy)));
    QVERIFY2(TurnsInStatement >= 10, qPrintable(QString::number(TurnsInStatement)));
  }

  // Cancel and Yes in the middle of a statement that would run for minutes: the statement is
  // cancelled, the database comes back byte for byte with nothing left beside it, and the window
  // closes.
  void CancelDuringALongStatementGivesTheDatabaseBackAndCloses() {
    const testsupport::TTempFolder Folder;
    const std::string File = testsupport::MakeDemoDatabase(Folder);
    const std::string Before = testsupport::ReadFileBytes(File);
    const testing::TMemoryResources Package(EmbeddedDescriptor(), LongStatementScript(4'000'000'000));
    auto Window = CreateWindow(nullptr, nullptr, Package);
    auto* Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo");
    QTest::mouseClick(WalkToSelection(*Window, QString::fromStdString(File)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Log->toPlainText().contains(QStringLiteral("Выполнение блока обновления 1;")), 60000);
    QTest::qWait(300);  // the statement runs

    std::chrono::steady_clock::time_point Answered;
    TSeenBox Seen;
    TModalAnswerer Yes([&](QWidget* AModal) {
      PressInBox(QMessageBox::Yes, Seen)(AModal);
      Answered = std::chrono::steady_clock::now();
    });
    QTest::mouseClick(Find<QPushButton>(*Window, "Cancel_Button"), Qt::LeftButton);
    QCOMPARE(Seen.Text, QStringLiteral("Выйти из программы обновления?"));
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 60000);
    std::cout << "from Yes to the window closed: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Answered).count()
              << " ms (polled)\n";
    const QString Lines = Log->toPlainText();
    QVERIFY2(Lines.contains(QStringLiteral("] Обновление базы данных прервано пользователем;")), qPrintable(Lines));
    QVERIFY2(Lines.endsWith(QStringLiteral("] Файл базы данных восстановлен;")), qPrintable(Lines));
    QVERIFY(testsupport::ReadFileBytes(File) == Before);
    QCOMPARE(QDir(QString::fromStdString(Folder.Path().string())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("demo.fdb")});
  }

  // Nothing the wizard shows is read as markup, whatever the package, the engine or a script says.
  // As Windows' own boxes: a Yes/No question is answered by its buttons only, Escape and the
  // close box do not answer it; a box with Ok alone closes on Escape.
  void YesNoBoxesAreAnsweredOnlyByTheirButtons() {
    auto Window = CreateWindow();
    bool OpenAfterEscapeAndClose = false;
    TModalAnswerer Answer([&](QWidget* AModal) {
      auto* Box = qobject_cast<QMessageBox*>(AModal);
      QTest::keyClick(Box, Qt::Key_Escape);
      Box->close();
      OpenAfterEscapeAndClose = Box->isVisible();
      Box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(Window->ShowMessageBox({"Восстановить?", std::nullopt, TMessageIcon::Question, TMessageButtons::YesNo,
                                     TMessageOwner::Application}),
             TModalResult::Yes);
    QVERIFY(OpenAfterEscapeAndClose);

    bool OpenAfterEscape = true;
    TModalAnswerer Escape([&](QWidget* AModal) {
      QTest::keyClick(AModal, Qt::Key_Escape);
      OpenAfterEscape = AModal->isVisible();
    });
    QCOMPARE(Window->ShowMessageBox({"Готово", std::nullopt, TMessageIcon::Information, TMessageButtons::Ok,
                                     TMessageOwner::Application}),
             TModalResult::Ok);
    QVERIFY(!OpenAfterEscape);
  }

  void TextsAreShownAsWritten() {
    auto Window = CreateWindow();
    const QString Markup = QStringLiteral("UPDATE T SET A = 1 WHERE A < B AND C > D; <b>bold</b>");
    Window->SetLabelText(TWizardLabel::AppTitle, Markup.toStdString());
    auto* Title = Find<QLabel>(*Window, "AppTitle_Label");
    QCOMPARE(Title->textFormat(), Qt::PlainText);
    QCOMPARE(Title->text(), Markup);
    for (const char* Name : {"DBVersionInfo_Label", "SelectDB_Label", "UpdateLog_Label", "DebugMode_Label"}) {
      QCOMPARE(Find<QLabel>(*Window, Name)->textFormat(), Qt::PlainText);
    }
    QCOMPARE(Find<QLabel>(*Window, "SelectDB_Label")->text(),
             QStringLiteral("Выберите базу данных для обновления. Внимание! Перед началом обновления необходимо "
                            "убедится в том, что никакие другие программы не подключены к базе."));
    // Each box with its own icon, and its text as written.
    for (const auto& [Icon, Shown] : {std::pair{TMessageIcon::Error, QMessageBox::Critical},
                                      std::pair{TMessageIcon::Question, QMessageBox::Question},
                                      std::pair{TMessageIcon::Information, QMessageBox::Information}}) {
      Qt::TextFormat Format = Qt::AutoText;
      QString Text;
      QMessageBox::Icon SeenIcon = QMessageBox::NoIcon;
      TModalAnswerer Ok([&](QWidget* AModal) {
        auto* Box = qobject_cast<QMessageBox*>(AModal);
        Format = Box->textFormat();
        Text = Box->text();
        SeenIcon = Box->icon();
        Box->button(QMessageBox::Ok)->click();
      });
      Window->ShowMessageBox({Markup.toStdString(), "Debug Mode Error", Icon, TMessageButtons::Ok,
                              TMessageOwner::Application});
      QCOMPARE(Format, Qt::PlainText);
      QCOMPARE(Text, Markup);
      QCOMPARE(SeenIcon, Shown);
    }
  }

  void TimeStampsFollowTheLocale_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<int>("Hour");
    QTest::addColumn<QString>("Expected");
    // Patterns with quoted literals, direction marks, blanks, a marker before the time, and one
    // with no plain time separator at all.
    QTest::newRow("ru_RU") << "ru_RU" << 8 << "05.07.2014 08:03:09";
    QTest::newRow("en_US") << "en_US" << 20 << "7/5/14 8:03:09 PM";
    QTest::newRow("de_DE") << "de_DE" << 8 << "05.07.14 08:03:09";
    QTest::newRow("ko_KR") << "ko_KR" << 8 << "14. 7. 5. 오전 8:03:09";
    QTest::newRow("zh_CN") << "zh_CN" << 8 << "2014/7/5 08:03:09";
    QTest::newRow("bg_BG") << "bg_BG" << 8 << "5.07.14 г. 8:03:09";
    QTest::newRow("fi_FI") << "fi_FI" << 8 << "5.7.2014 8.03.09";
    QTest::newRow("hu_HU") << "hu_HU" << 8 << "2014. 07. 05. 8:03:09";
    QTest::newRow("fr_CA") << "fr_CA" << 8 << "2014-07-05 08 h 03 min 09 s";
    QTest::newRow("ar_EG") << "ar_EG" << 8 << QString::fromUtf8("5\u200f/7\u200f/2014 8:03:09 ص");
    // No pattern of their own: Qt gives them the C locale's, "d MMM yyyy", which read "5 07 2014".
    QTest::newRow("C") << "C" << 20 << "2014-07-05 20:03:09";
    QTest::newRow("POSIX") << "POSIX" << 8 << "2014-07-05 08:03:09";
    QTest::newRow("C.UTF-8") << "C.UTF-8" << 8 << "2014-07-05 08:03:09";
    QTest::newRow("unknown") << "xx_YY.UTF-8" << 8 << "2014-07-05 08:03:09";
  }

  void TimeStampsFollowTheLocale() {
    QFETCH(QString, Locale);
    QFETCH(int, Hour);
    QFETCH(QString, Expected);
    const auto Settings = ReadTimeSettings(QLocale(Locale));
    QString Stamp = QString::fromStdString(FormatLogTimeStamp({2014, 7, 5, Hour, 3, 9, 0}, Settings));
    // Qt 6.8's locale data (Debian 13's) has a narrow no-break space where Qt 6.4's has a space.
    Stamp.replace(QChar(0x202F), QLatin1Char(' '));
    QCOMPARE(Stamp, Expected);
  }

  // The C locale is told from the others by its date pattern: no locale that Qt knows may share
  // it, or its users would get the stamps of a locale that has none.
  void NoLocaleSharesTheDatePatternOfC() {
    const QString OfC = QLocale::c().dateFormat(QLocale::ShortFormat);
    const auto Locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& Locale : Locales) {
      if (Locale.language() != QLocale::C) {
        QVERIFY2(Locale.dateFormat(QLocale::ShortFormat) != OfC, qPrintable(Locale.name()));
      }
    }
  }

  // The log follows a change of the regional settings from the next line on.
  // After each line the log shows the last line from its start, unless the user has moved the
  // view sideways: then it stays where the user put it, still going down to the last line.
  void LogShowsTheLastLineFromItsStartOrWhereTheUserScrolled() {
    auto Window = CreateWindow();
    Window->show();
    Window->SetActivePage(UpdatePage);
    auto* Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo");
    const auto Append = [&](const std::string& ALine) {
      Window->AppendLogLine(ALine);
      QCoreApplication::processEvents();
    };
    for (int Line = 1; Line <= 40; ++Line) {
      Append("[05.07.2014 8:03:09] Строка " + std::to_string(Line) + ";");
    }
    Append("[05.07.2014 8:03:09] Подключение к базе данных " + std::string(300, 'x') + ";");
    Append("[05.07.2014 8:03:09] Выполнение блока обновления 3;");
    QVERIFY(Log->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(Log->horizontalScrollBar()->value(), 0);
    QCOMPARE(Log->verticalScrollBar()->value(), Log->verticalScrollBar()->maximum());

    Log->horizontalScrollBar()->setValue(Log->horizontalScrollBar()->maximum() / 2);  // as the user drags it
    const int Chosen = Log->horizontalScrollBar()->value();
    Append("[05.07.2014 8:03:09] Выполнение блока обновления 4;");
    QCOMPARE(Log->horizontalScrollBar()->value(), Chosen);
    QCOMPARE(Log->verticalScrollBar()->value(), Log->verticalScrollBar()->maximum());
  }

  void LocaleChangeIsReadAgain() {
    auto Window = CreateWindow(nullptr, [] { return platform::TLocalDateTime{2014, 7, 5, 20, 3, 9, 0}; });
    auto* Log = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo");
    Window->setLocale(QLocale(QStringLiteral("de_DE")));
    Window->Wizard().AddLogMessage("erste");
    Window->setLocale(QLocale(QStringLiteral("en_US")));
    Window->Wizard().AddLogMessage("second");
    QCOMPARE(Log->toPlainText(), QStringLiteral("[05.07.14 20:03:09] erste;\n[7/5/14 8:03:09 PM] second;"));
  }

  // Qt's own texts (standard buttons, the file dialog) speak the user's language.
  void StandardTextsSpeakTheUsersLanguage() {
    const auto ButtonTexts = [] {
      QMessageBox Box;
      Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      return Box.button(QMessageBox::Yes)->text().remove(u'&') + u'/' +
             Box.button(QMessageBox::No)->text().remove(u'&');
    };
    QCOMPARE(ButtonTexts(), QStringLiteral("Yes/No"));
    {
      const auto Russian = InstallToolkitTranslation(QLocale(QStringLiteral("ru_RU")));
      QVERIFY2(Russian != nullptr, "Qt's Russian translation is installed");
      QCOMPARE(ButtonTexts(), QStringLiteral("Да/Нет"));
      QFileDialog Dialog;
      Dialog.setOption(QFileDialog::DontUseNativeDialog);
      auto* Buttons = Dialog.findChild<QDialogButtonBox*>();
      QVERIFY(Buttons != nullptr);
      QCOMPARE(Buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("Открыть"));
    }
    const auto English = InstallToolkitTranslation(QLocale(QStringLiteral("en_US")));
    QCOMPARE(ButtonTexts(), QStringLiteral("Yes/No"));
  }

  // A box without an owner (here: the database cannot be opened) leaves the window usable; the
  // user closes it then: the run stops once the box is answered, puts the backup back, asks
  // nothing more, and the window closes.
  void ClosingDuringAnOwnerlessBoxStopsTheRun() {
    const testsupport::TTempFolder Folder;
    const QString NotADatabase = QString::fromStdString(testsupport::MakeHeaderOnlyDatabase(Folder, "notes.fdb"));
    auto Window = CreateWindow();
    auto* Next = WalkToSelection(*Window, NotADatabase);
    bool UsableMeanwhile = false;
    QMessageBox* OpenError = nullptr;
    TUserScript User({
        {BoxSaying("OwnerlessMessageBox", QString()),
         [&](QWidget* ABox) {
           OpenError = qobject_cast<QMessageBox*>(ABox);
           UsableMeanwhile = Window->isEnabled() && QApplication::activeModalWidget() == nullptr;
           Window->close();
         }},
        {BoxSaying("ApplicationMessageBox", QStringLiteral("Выйти из программы обновления?")), Press(QMessageBox::Yes)},
        {[&]() -> QWidget* { return OpenError; }, Press(QMessageBox::Ok)},
    });
    QTest::mouseClick(Next, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 60000);
    QCOMPARE(User.Done(), std::size_t{3});
    QVERIFY(UsableMeanwhile);
    const QString Lines = Find<QPlainTextEdit>(*Window, "UpdateLog_Memo")->toPlainText();
    QVERIFY2(Lines.contains(QStringLiteral("] Обновление базы данных прервано пользователем;")), qPrintable(Lines));
    QVERIFY2(Lines.endsWith(QStringLiteral("] Файл базы данных восстановлен;")), qPrintable(Lines));
    QCOMPARE(QDir(QString::fromStdString(Folder.Path().string())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("notes.fdb")});
  }

  void MissingClientLibraryEndsWithStatusOne() {
    TSeenBox Seen;
    TModalAnswerer Ok(PressInBox(QMessageBox::Ok, Seen));
    const int Status = RunWizard(TStartOptions{package::EmbeddedResources(), {}, "/usr/bin/dbupdate", {"libnothere.so.9"}});
    QCOMPARE(Status, 1);
    QCOMPARE(Seen.Title, QStringLiteral("Application Error"));
    QVERIFY2(Seen.Text.startsWith(QStringLiteral("Exception EIBClientError in module dbupdate at ")), qPrintable(Seen.Text));
    QVERIFY2(Seen.Text.endsWith(QStringLiteral(".\r\nInterBase library libnothere.so.9 not found in the path. "
                                               "Please install InterBase to use this functionality.\r\n")),
             qPrintable(Seen.Text));
  }

  // Whether the window has somewhere to show, told before the toolkit would abort for want of it.
  void ShowsOnlyWhereThereIsADisplay_data() {
    QTest::addColumn<QString>("XDisplay");  // DISPLAY
    QTest::addColumn<QString>("WaylandDisplay");
    QTest::addColumn<QString>("Platform");
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<bool>("Shows");
    QTest::newRow("nothing") << "" << "" << "" << QStringList() << false;
    QTest::newRow("X") << ":0" << "" << "" << QStringList() << true;
    QTest::newRow("Wayland") << "" << "wayland-0" << "" << QStringList() << true;
    QTest::newRow("offscreen") << "" << "" << "offscreen" << QStringList() << true;
    QTest::newRow("xcb asked for") << "" << "" << "xcb" << QStringList() << false;
    QTest::newRow("Wayland, else xcb") << "" << "" << "wayland;xcb" << QStringList() << false;
    QTest::newRow("xcb, else offscreen") << "" << "" << "xcb;offscreen:size=800x600" << QStringList() << true;
    QTest::newRow("-platform offscreen") << "" << "" << "" << QStringList{"-debug", "-platform", "offscreen"} << true;
    QTest::newRow("--platform offscreen") << "" << "" << "" << QStringList{"-debug", "--platform", "offscreen"} << true;
    QTest::newRow("-platform wins") << "" << "" << "offscreen" << QStringList{"-platform", "xcb"} << false;
    QTest::newRow("-platform without a name") << "" << "" << "offscreen" << QStringList{"-platform"} << true;
    QTest::newRow("-platformx, no option") << "" << "" << "" << QStringList{"-platformx", "offscreen"} << false;
    QTest::newRow("-display") << "" << "" << "" << QStringList{"-display", ":1"} << true;
  }

  void ShowsOnlyWhereThereIsADisplay() {
    QFETCH(QString, XDisplay);
    QFETCH(QString, WaylandDisplay);
    QFETCH(QString, Platform);
    QFETCH(QStringList, Arguments);
    QFETCH(bool, Shows);
    std::vector<std::string> Line;
    for (const QString& Argument : Arguments) {
      Line.push_back(Argument.toStdString());
    }
    QCOMPARE(HasDisplay({XDisplay.toStdString(), WaylandDisplay.toStdString(), Platform.toStdString()}, Line), Shows);
  }

  void UnusablePackageEndsWithStatusZero() {
    const testing::TMemoryResources Broken("[General]\r\nUpdTitle=x\r\n", "");
    TSeenBox Seen;
    TModalAnswerer Ok(PressInBox(QMessageBox::Ok, Seen));
    QCOMPARE(RunWizard(TStartOptions{Broken, {}, "/usr/bin/dbupdate"}), 0);
    QCOMPARE(Seen.Title, QStringLiteral("Ошибка"));
    QCOMPARE(Seen.Text, QStringLiteral("Внутренняя ошибка программы обновления"));
  }
};

QTEST_MAIN(WizardWindowTest)
#include "WizardWindowTest.moc"
