// How long the wizard's window keeps a caller waiting while an update runs: a call queued to the
// window's thread from another thread every 20 ms (as a screen reader or the system asks a
// window), during the backup copy of a large database and during one long statement; and, when
// the user stops a run in the middle of such a statement, the time from Yes to the closed window.
// The Qt window on the offscreen platform, the real engine.
//
//   bench_window_wait                      1.7 GB database, 60 s statement
//   bench_window_wait --benchmark_filter=Small   64 MB, 3 s: a quick look
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/qt/ufrmMainWindow.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/WindowProbe.h"
#include "package/EmbeddedResources.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/TempFolder.h"

namespace {

using app::testing::TWindowProbe;
using testsupport::EmbeddedDescriptor;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t NoteBytes = 4000;

double Milliseconds(TClock::duration ADuration) { return std::chrono::duration<double, std::milli>(ADuration).count(); }

// A demo database grown to about AMebibytes with notes of bytes that no run-length coding shrinks.
std::string MakeLargeDatabase(const testsupport::TTempFolder& AFolder, std::int64_t AMebibytes) {
  const std::string File = testsupport::MakeDemoDatabase(AFolder);
  const std::int64_t Notes = AMebibytes * 1024 * 1024 / NoteBytes;
  constexpr std::int64_t NotesPerStatement = 20000;
  for (std::int64_t First = 0; First < Notes; First += NotesPerStatement) {
    testsupport::ExecuteSql(
        File, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(NotesPerStatement) +
                  ") DO BEGIN INSERT INTO T_NOTE (ID, S_TEXT) VALUES (" + std::to_string(1000000 + First) +
                  " + :I, RPAD('', " + std::to_string(NoteBytes) +
                  ", UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END");
  }
  return File;
}

// One block of one statement that keeps the engine busy for ASeconds.
std::string LongStatementScript(std::int64_t ASeconds) {
  return "SET TERM ^ ;\r\nEXECUTE BLOCK AS DECLARE T TIMESTAMP; BEGIN T = CAST('NOW' AS TIMESTAMP); "
         "WHILE (DATEDIFF(MILLISECOND FROM T TO CAST('NOW' AS TIMESTAMP)) < " +
         std::to_string(ASeconds * 1000) + ") DO BEGIN END END^\r\nSET TERM ; ^\r\n";
}


// Answers every modal box or dialog that shows: the file dialog with AFile, a question with Yes.
class TUser {
public:
  explicit TUser(QString AFile) : FFile(std::move(AFile)) {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
    FTimer.start();
  }
  std::function<void()> OnYes;  // right after Yes was pressed

private:
  void Answer() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (auto* Dialog = qobject_cast<QFileDialog*>(Modal)) {
      Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(FFile);
      QMetaObject::invokeMethod(Dialog, "accept");
    } else if (auto* Box = qobject_cast<QMessageBox*>(Modal); Box != nullptr && Box->isVisible()) {
      if (QAbstractButton* Yes = Box->button(QMessageBox::Yes)) {
        Yes->click();
        if (OnYes) {
          OnYes();
        }
      } else {
        Box->button(QMessageBox::Ok)->click();
      }
    }
  }

  QString FFile;
  QTimer FTimer;
};

// The run's phases as the window shows them.
struct TPhases {
  TClock::time_point CopyStart, CopyEnd, StatementStart, StatementEnd;
};

class TRun {
public:
  TRun(std::int64_t AMebibytes, std::int64_t AStatementSeconds)
      : FFile(MakeLargeDatabase(FFolder, AMebibytes)),
        FPackage(EmbeddedDescriptor(), LongStatementScript(AStatementSeconds)),
        FWindow(app::TWizardEnvironment{FPackage, db::TIBClientLibrary::Load(), {}, "/usr/bin/dbupdate"}),
        FUser(QString::fromStdString(FFile)) {
    FWindow.show();
    FWindow.findChild<QPushButton*>(QStringLiteral("Next_Button"))->click();
    FWindow.findChild<QToolButton*>(QStringLiteral("SelectDB_EllipsisButton"))->click();
    FWatcher.setInterval(2);
    QObject::connect(&FWatcher, &QTimer::timeout, [this] { Watch(); });
    FWatcher.start();
  }

  void Start() { FWindow.findChild<QPushButton*>(QStringLiteral("Next_Button"))->click(); }
  void WaitUntil(const std::function<bool()>& ADone) {
    while (!ADone()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
  }

  app::TfrmMainWindow& Window() { return FWindow; }
  TUser& User() { return FUser; }
  const TPhases& Phases() const { return FPhases; }

private:
  void Watch() {
    const auto Now = TClock::now();
    const bool Copying = FWindow.findChild<QProgressBar*>(QStringLiteral("Backup_ProgressBar"))->isVisible();
    if (Copying && FPhases.CopyStart == TClock::time_point{}) {
      FPhases.CopyStart = Now;
    }
    if (!Copying && FPhases.CopyStart != TClock::time_point{} && FPhases.CopyEnd == TClock::time_point{}) {
      FPhases.CopyEnd = Now;
    }
    const bool InStatement = FWindow.findChild<QPlainTextEdit*>(QStringLiteral("UpdateLog_Memo"))
                                 ->toPlainText()
                                 .endsWith(QStringLiteral("Выполнение блока обновления 0;"));
    if (InStatement && FPhases.StatementStart == TClock::time_point{}) {
      FPhases.StatementStart = Now;
    }
    if (!InStatement && FPhases.StatementStart != TClock::time_point{} && FPhases.StatementEnd == TClock::time_point{}) {
      FPhases.StatementEnd = Now;
    }
  }

  testsupport::TTempFolder FFolder;
  std::string FFile;
  app::testing::TMemoryResources FPackage;
  app::TfrmMainWindow FWindow;
  TUser FUser;
  QTimer FWatcher;
  TPhases FPhases;
};

void WindowWaitThroughARun(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    TRun Run(AState.range(0), AState.range(1));
    AState.ResumeTiming();
    TWindowProbe Probe(&Run.Window());
    const auto Started = TClock::now();
    Run.Start();
    Run.WaitUntil([&] { return !Run.Window().Wizard().UpdateRunning(); });
    const auto Ended = TClock::now();
    const TPhases& Phases = Run.Phases();
    AState.counters["run_s"] = Milliseconds(Ended - Started) / 1000;
    AState.counters["copy_s"] = Milliseconds(Phases.CopyEnd - Phases.CopyStart) / 1000;
    AState.counters["statement_s"] = Milliseconds(Phases.StatementEnd - Phases.StatementStart) / 1000;
    AState.counters["copy_longest_wait_ms"] =
        static_cast<double>(Probe.Longest(Phases.CopyStart, Phases.CopyEnd).count());
    AState.counters["statement_longest_wait_ms"] =
        static_cast<double>(Probe.Longest(Phases.StatementStart, Phases.StatementEnd).count());
    AState.counters["run_longest_wait_ms"] = static_cast<double>(Probe.Longest(Started, Ended).count());
  }
}

// Cancel two seconds into a statement that would run for ten minutes, then Yes.
void YesToClosedDuringAStatement(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    TRun Run(AState.range(0), 600);
    AState.ResumeTiming();
    TClock::time_point Yes;
    Run.User().OnYes = [&] { Yes = TClock::now(); };
    Run.Start();
    Run.WaitUntil([&] {
      return Run.Phases().StatementStart != TClock::time_point{} &&
             TClock::now() - Run.Phases().StatementStart > std::chrono::seconds(2);
    });
    Run.Window().findChild<QPushButton*>(QStringLiteral("Cancel_Button"))->click();
    Run.WaitUntil([&] { return !Run.Window().isVisible(); });
    AState.counters["yes_to_closed_ms"] = Milliseconds(TClock::now() - Yes);
  }
}

BENCHMARK(WindowWaitThroughARun)->Name("Large/WindowWaitThroughARun")->Args({1700, 60})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(YesToClosedDuringAStatement)->Name("Large/YesToClosedDuringAStatement")->Args({1700})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WindowWaitThroughARun)->Name("Small/WindowWaitThroughARun")->Args({64, 3})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(YesToClosedDuringAStatement)->Name("Small/YesToClosedDuringAStatement")->Args({64})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int AArgc, char** AArgv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication Application(AArgc, AArgv);
  benchmark::Initialize(&AArgc, AArgv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
