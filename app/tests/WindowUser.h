#pragma once

// A person at the Qt window: keys go where the window put the keyboard, boxes are answered with
// the mouse, and the steps of a run wait for what the person waits for. For the window's tests and
// for the programs that drive the window from inside (see LocaleWindowChild.cpp).
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace app::testing {

// The name of the control that has the keyboard, wherever the window or a box put it.
inline QString FocusName() {
  const QWidget* Focused = QApplication::focusWidget();
  return Focused != nullptr ? Focused->objectName() : QStringLiteral("(none)");
}

// The window that has the keyboard, once one has it: a window takes it back from a closed box
// or dialog a moment later, as a person sees before going on.
inline QWindow* KeyboardWindow() {
  (void)QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; });
  return QGuiApplication::focusWindow();
}

// A key as the keyboard gives it: to the window that has the keyboard and there to the control
// that has the focus.
inline void PressKey(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
  QWindow* Window = KeyboardWindow();
  QVERIFY2(Window != nullptr, "no window has the keyboard");
  QTest::keyClick(Window, AKey, AModifiers);
}

inline void TypeText(const QString& AText) {
  for (const QChar Character : AText) {
    QWindow* Window = KeyboardWindow();
    QVERIFY2(Window != nullptr, "no window has the keyboard");
    if (Character.unicode() < 0x80) {
      QTest::keyClick(Window, Character.toLatin1());
    } else {
      // A letter of another alphabet, as a keyboard of that layout gives it: the text is what counts.
      QTest::sendKeyEvent(QTest::Press, Window, Qt::Key_unknown, QString(Character), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, Window, Qt::Key_unknown, QString(Character), Qt::NoModifier);
    }
  }
}

// The file dialog, once it is up and has the keyboard.
inline QWidget* FileDialogWithTheKeyboard() {
  auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  const QWidget* Focused = QApplication::focusWidget();
  return Dialog != nullptr && Focused != nullptr && Dialog->isAncestorOf(Focused) ? Dialog : nullptr;
}

// A person's answer to the file dialog: the file's full path typed where the dialog put the
// keyboard, then Return.
inline std::function<void(QWidget*)> TypePathAndReturn(const QString& AFile) {
  return [AFile](QWidget* /*ADialog*/) {
    TypeText(AFile);
    PressKey(Qt::Key_Return);
  };
}

inline std::function<void(QWidget*)> PressKeyIn(Qt::Key AKey) {
  return [AKey](QWidget* /*AWindow*/) { PressKey(AKey); };
}

inline QString ButtonName(QMessageBox::StandardButton AButton) {
  switch (AButton) {
    case QMessageBox::Yes:
      return QStringLiteral("Yes");
    case QMessageBox::No:
      return QStringLiteral("No");
    case QMessageBox::Ok:
      return QStringLiteral("Ok");
    default:
      return QStringLiteral("none");
  }
}

// Every box of the wizard's that shows, in order, as "text [the button Enter presses in it]",
// read from the box on the screen. Each is answered as a person does, with a mouse click: on
// the button AAnswers gives for its text, else on No, or on Ok in a box without No.
class TBoxWatcher {
public:
  explicit TBoxWatcher(std::map<QString, QMessageBox::StandardButton> AAnswers = {}) : FAnswers(std::move(AAnswers)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (QWidget* Widget : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QMessageBox*>(Widget);
        if (Box == nullptr || !Box->isVisible() || Box->property("Answered").toBool()) {
          continue;
        }
        Box->setProperty("Answered", true);
        FSeen << Box->text() + QStringLiteral(" [") + ButtonName(Box->standardButton(Box->defaultButton())) + u']';
        const auto Given = FAnswers.find(Box->text());
        const QMessageBox::StandardButton Answer = Given != FAnswers.end()    ? Given->second
                                                   : Box->button(QMessageBox::No) ? QMessageBox::No
                                                                                  : QMessageBox::Ok;
        // Outside this timer: the click may end a nested loop that the timer runs in.
        QTimer::singleShot(0, [Button = QPointer<QAbstractButton>(Box->button(Answer))] {
          if (Button) {
            QTest::mouseClick(Button, Qt::LeftButton);
          }
        });
      }
    });
    FTimer.start();
  }
  [[nodiscard]] const QStringList& Seen() const { return FSeen; }

private:
  std::map<QString, QMessageBox::StandardButton> FAnswers;
  QStringList FSeen;
  QTimer FTimer;
};

// Plays the user's part in a run: each step waits for its window (a box, modal or not) to show
// and answers it, then the next step waits for the next one.
class TUserScript {
public:
  struct TStep {
    std::function<QWidget*()> Find;
    std::function<void(QWidget*)> Act;
  };
  explicit TUserScript(std::vector<TStep> ASteps) : FSteps(std::move(ASteps)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FDone < FSteps.size()) {
        if (QWidget* Found = FSteps[FDone].Find()) {
          // Acted on outside this timer, which does not fire again while its handler runs a
          // nested event loop (as closing the window does with its question).
          QTimer::singleShot(0, [Act = FSteps[FDone].Act, Target = QPointer<QWidget>(Found)] {
            if (Target) {
              Act(Target);
            }
          });
          ++FDone;
        }
      }
    });
    FTimer.start();
  }
  [[nodiscard]] std::size_t Done() const { return FDone; }

private:
  std::vector<TStep> FSteps;
  std::size_t FDone = 0;
  QTimer FTimer;
};

}  // namespace app::testing
