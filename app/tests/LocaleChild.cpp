// The program's own start, as its main() makes it, with a package whose script holds Russian text
// (see SRussianScript). With the update's options it runs without a window. Without them it shows
// the window, and a person's part is played from inside: Return, Tab to "…", the path of
// LOCALE_CHILD_DATABASE typed into the file dialog, Return twice, Yes to deleting the backup, and
// a click on the button that ends the program; then the log's lines go to standard output.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/UnattendedRun.h"
#include "app/qt/ufrmMainWindow.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/WindowUser.h"
#include "testsupport/PackagedUpdate.h"

namespace {

using namespace app::testing;

app::TfrmMainWindow* Window() {
  for (QWidget* Widget : QApplication::topLevelWidgets()) {
    if (auto* Found = dynamic_cast<app::TfrmMainWindow*>(Widget); Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

template <typename T>
T* Control(const char* AName) {
  return Window() != nullptr ? Window()->findChild<T*>(QString::fromLatin1(AName)) : nullptr;
}

// The window's control with this name, once it shows that page and has the keyboard there.
std::function<QWidget*()> FocusOn(const char* APage, const char* AControl) {
  return [=]() -> QWidget* {
    const auto* Pages = Control<QStackedWidget>("UpdatePages_Notebook");
    if (Pages == nullptr || Pages->currentWidget()->objectName() != QLatin1String(APage) ||
        QApplication::activeModalWidget() != nullptr || FocusName() != QLatin1String(AControl)) {
      return nullptr;
    }
    return Window();
  };
}

// The Cancel or Close button, once the run has ended and its last question is answered.
QWidget* EndedRun() {
  const auto* Log = Control<QPlainTextEdit>("UpdateLog_Memo");
  const auto* Cancel = Control<QPushButton>("Cancel_Button");
  if (Log == nullptr || Window()->Wizard().UpdateRunning() || QApplication::activeModalWidget() != nullptr) {
    return nullptr;
  }
  const QString Lines = Log->toPlainText();
  const bool Ended = Lines.contains(QStringLiteral("] Обновление базы данных завершено")) ||
                     Lines.contains(QStringLiteral("] Ошибка: "));
  return Ended ? const_cast<QPushButton*>(Cancel) : nullptr;
}

struct TPerson {
  TBoxWatcher Boxes{{{QStringLiteral("Удалить резервную копию базы данных?"), QMessageBox::Yes},
                     {QStringLiteral("Выйти из программы обновления?"), QMessageBox::Yes}}};
  TUserScript Steps{{
      {FocusOn("INFO", "Next_Button"), PressKeyIn(Qt::Key_Return)},
      {FocusOn("SELECTDB", "SelectDB_Edit"), PressKeyIn(Qt::Key_Tab)},
      {FocusOn("SELECTDB", "SelectDB_EllipsisButton"), PressKeyIn(Qt::Key_Return)},
      {FileDialogWithTheKeyboard, TypePathAndReturn(QString::fromUtf8(std::getenv("LOCALE_CHILD_DATABASE")))},
      {FocusOn("SELECTDB", "SelectDB_Edit"), PressKeyIn(Qt::Key_Return)},
      {EndedRun, [](QWidget* AButton) { QTest::mouseClick(qobject_cast<QPushButton*>(AButton), Qt::LeftButton); }},
  }};
};

void PlayThePerson() {
  static std::unique_ptr<TPerson> Person;
  Person = std::make_unique<TPerson>();
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
    if (const auto* Log = Control<QPlainTextEdit>("UpdateLog_Memo")) {
      std::printf("%s\n", Log->toPlainText().toUtf8().constData());
    }
    Person.reset();
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PlayThePerson)

int main(int argc, char** argv) {
  const TMemoryResources Package(testsupport::EmbeddedDescriptor(), SRussianScript);
  const std::vector<std::string> Arguments(argv + std::min(argc, 1), argv + argc);
  const app::TCommandLine CommandLine = app::ParseCommandLine(Arguments);
  if (CommandLine.FKind == app::TCommandKind::Wizard) {
    return app::RunProgram(argc, argv, Package);
  }
  return app::RunCommandLine(CommandLine, {Package, argv[0], [] { return app::TLocaleTimeSettings{}; }});
}
