// Start-up to a shown window: the wizard (with its package, client library, translations and
// logo) against a bare Qt window of the same size, and against that window with one line of
// text (which brings in the fonts), each a fresh process on the offscreen platform, taking
// turns; the time from starting the process to its window's first shown event. The same
// program plays all three, started again with --child=wizard, bare or text.
//
// bench_startup [--child=wizard|bare|text] [benchmark options]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt/ufrmMainWindow.h"
#include "package/EmbeddedResources.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Starts = 15;

// Ends the process at the first shown event of any window: what is measured is the time until
// the user could see it.
class TExitWhenShown final : public QObject {
protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Show && AObject->isWidgetType() && static_cast<QWidget*>(AObject)->isWindow()) {
      std::fflush(stdout);
      std::_Exit(0);
    }
    return false;
  }
};

// Watches from the moment the program makes its application object.
void WatchForTheFirstWindow() {
  static TExitWhenShown Watcher;  // for the rest of the process, which ends at the first window
  QCoreApplication::instance()->installEventFilter(&Watcher);
}

int RunChild(std::string_view AWhich, char* AProgram) {
  qAddPreRoutine(WatchForTheFirstWindow);
  int Count = 1;
  char* Arguments[] = {AProgram, nullptr};
  if (AWhich == "wizard") {
    return app::RunProgram(Count, Arguments, package::EmbeddedResources());  // as the program's main
  }
  QApplication Application(Count, Arguments);
  QWidget Window;
  Window.resize(433, 385);
  if (AWhich == "text") {
    new QLabel(QStringLiteral("Обновление базы данных"), &Window);  // owned by the window
  }
  Window.show();
  return QApplication::exec();
}

// Seconds from spawning the program as AWhich to its end at the first shown window.
double TimeStart(const char* AProgram, const char* AWhich) {
  const std::string Child = std::string("--child=") + AWhich;
  char* Arguments[] = {const_cast<char*>(AProgram), const_cast<char*>(Child.c_str()), nullptr};
  const auto Start = TClock::now();
  pid_t Pid = 0;
  int Status = 0;
  if (::posix_spawn(&Pid, AProgram, nullptr, nullptr, Arguments, environ) != 0 || ::waitpid(Pid, &Status, 0) != Pid ||
      !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    return -1;
  }
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

void StartupAgainstBareWindow(benchmark::State& AState, const char* AProgram) {
  std::vector<double> Wizard;
  std::vector<double> Bare;
  std::vector<double> Text;
  for (auto _ : AState) {
    for (int Start = 0; Start < Starts; ++Start) {
      Wizard.push_back(TimeStart(AProgram, "wizard"));
      Bare.push_back(TimeStart(AProgram, "bare"));
      Text.push_back(TimeStart(AProgram, "text"));
      if (Wizard.back() < 0 || Bare.back() < 0 || Text.back() < 0) {
        AState.SkipWithError("a program did not start and show its window");
        return;
      }
    }
    AState.SetIterationTime(Median(Wizard));
  }
  AState.counters["wizard_ms"] = Median(Wizard) * 1000;
  AState.counters["bare_ms"] = Median(Bare) * 1000;
  AState.counters["text_ms"] = Median(Text) * 1000;
  AState.counters["ratio"] = Median(Wizard) / Median(Bare);
  AState.counters["ratio_to_text"] = Median(Wizard) / Median(Text);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1 && std::string_view(argv[1]).starts_with("--child=")) {
    return RunChild(std::string_view(argv[1]).substr(8), argv[0]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("StartupAgainstBareWindow",
                               [argv](benchmark::State& AState) { StartupAgainstBareWindow(AState, argv[0]); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
