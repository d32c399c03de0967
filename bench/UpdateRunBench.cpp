// The packaged update run through the wizard's own logic on a database of over 1 GB, against
// what an administrator would do by hand on a copy of the same file: cp, sync, then isql-fb -i
// with the package's script; in the same run, with the time of each step of the wizard's run.
//
// bench_update_run [--folder=DIR] [benchmark options]: the files go to DIR, else to TMPDIR or
// /tmp. The grown database is made once per run (a few minutes) and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/tests/FakeScreen.h"
#include "bench/BenchFolder.h"
#include "bench/GrownDatabase.h"
#include "app/ufrmMain.h"
#include "package/EmbeddedResources.h"
#include "package/UpdatePackage.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int Rounds = 5;

double Seconds(TClock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

void Run(const std::vector<std::string>& AArguments, const std::string& AOutput) {
  const int Status = testsupport::RunProgram(AArguments, "/dev/null", AOutput);
  if (Status < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    throw std::runtime_error(AArguments.front() + " failed: " + testsupport::ReadFileBytes(AOutput));
  }
}

// The grown database, on disk.
void MakeGrownDatabase(const std::string& APath) {
  bench::MakeGrownDatabase(APath);
  Run({"sync", APath}, APath + ".said");
}

// A fake screen that notes when each log line came.
class TTimedScreen final : public app::testing::TFakeScreen {
public:
  void AppendLogLine(const std::string& ALine) override {
    TFakeScreen::AppendLogLine(ALine);
    FTimes.emplace_back(ALine, TClock::now());
  }
  // When the first line holding AText came.
  [[nodiscard]] TClock::time_point TimeOf(std::string_view AText) const {
    for (const auto& [Line, Time] : FTimes) {
      if (Line.find(AText) != std::string::npos) {
        return Time;
      }
    }
    throw std::runtime_error("the run never logged \"" + std::string(AText) + "\"");
  }

private:
  std::vector<std::pair<std::string, TClock::time_point>> FTimes;
};

struct TWizardSteps {
  double Copy = 0;
  double ConnectAndCheck = 0;
  double Blocks = 0;
  double Closing = 0;
  [[nodiscard]] double Total() const { return Copy + ConnectAndCheck + Blocks + Closing; }
};

// The whole run through the wizard's logic. Asked at the end, the user keeps the backup, as the
// administrator keeps the copy: deleting a 2 GB file alone takes half a second.
TWizardSteps RunWizard(const std::string& ADatabase) {
  TTimedScreen Screen;
  Screen.DialogAnswers = {ADatabase};
  Screen.BoxAnswers = {app::TModalResult::No};
  app::TWizardEnvironment Environment{package::EmbeddedResources(), db::TIBClientLibrary::Load(), {}, "bench"};
  app::TfrmMain Wizard(Screen, Environment);
  Wizard.FormCreate();
  Wizard.Next_ButtonClick();
  Wizard.SelectDB_ButtonEditPropertiesButtonClick();
  const auto Start = TClock::now();
  Wizard.RunHandler([&] { Wizard.Next_ButtonClick(); });
  Screen.RunTasksUntil([&] { return !Wizard.UpdateRunning(); });
  const auto End = TClock::now();
  if (!Wizard.UpdateComplete()) {
    throw std::runtime_error("the wizard's run did not complete");
  }
  for (const auto& Entry : fs::directory_iterator(fs::path(ADatabase).parent_path())) {
    if (Entry.path().filename().string().starts_with("kvorn_")) {
      fs::remove(Entry.path());  // the kept backup, after the timing
    }
  }
  const auto Copied = Screen.TimeOf("Резервная копия базы данных успешно создана");
  const auto Checked = Screen.TimeOf("Подготовка к обновлению и проверка базы данных завершена");
  const auto Updated = Screen.TimeOf("Обновление базы данных завершено");
  return {Seconds(Copied - Start), Seconds(Checked - Copied),
          Seconds(Updated - Checked), Seconds(End - Updated)};
}

struct TManualSteps {
  double Cp = 0;
  double Sync = 0;
  double Isql = 0;
  [[nodiscard]] double Total() const { return Cp + Sync + Isql; }
};

// What an administrator would do: a copy kept aside, flushed, and the script run by isql.
TManualSteps RunByHand(const std::string& ADatabase, const std::string& AScript, const std::string& ASaid) {
  TManualSteps Steps;
  const std::string Backup = ADatabase + ".backup";
  auto Start = TClock::now();
  Run({"cp", ADatabase, Backup}, ASaid);
  Steps.Cp = Seconds(TClock::now() - Start);
  Start = TClock::now();
  Run({"sync", Backup}, ASaid);
  Steps.Sync = Seconds(TClock::now() - Start);
  Start = TClock::now();
  Run({"isql-fb", "-user", "SYSDBA", "-bail", "-q", "-i", AScript, ADatabase}, ASaid);
  Steps.Isql = Seconds(TClock::now() - Start);
  fs::remove(Backup);
  return Steps;
}

void UpdateRunAgainstByHand(benchmark::State& AState, const fs::path& AWhere) {
  const fs::path Folder = bench::MakeFolder(AWhere, "update-run-bench");
  const std::string Grown = (Folder / "grown.fdb").string();
  const std::string ForWizard = (Folder / "wizard.fdb").string();
  const std::string ByHand = (Folder / "by-hand.fdb").string();
  const std::string Script = (Folder / "update.sql").string();
  const std::string Said = (Folder / "said.txt").string();
  MakeGrownDatabase(Grown);
  const auto ScriptBytes = package::EmbeddedResources().FindResource(package::ScriptResourceType,
                                                                     package::ScriptResourceId);
  testsupport::WriteFileBytes(Script, std::string(ScriptBytes->begin(), ScriptBytes->end()));
  // A virtual disk's speed drifts from one second to the next: rounds that take turns at going
  // first, and the median of their ratios.
  std::vector<double> Ratios;
  for (auto _ : AState) {
    for (int Round = 0; Round < Rounds; ++Round) {
      for (const std::string& Copy : {ForWizard, ByHand}) {
        fs::remove(Copy);
        fs::copy_file(Grown, Copy);
        Run({"sync", Copy}, Said);
      }
      TWizardSteps Wizard;
      TManualSteps Manual;
      if (Round % 2 == 0) {
        Wizard = RunWizard(ForWizard);
        Manual = RunByHand(ByHand, Script, Said);
      } else {
        Manual = RunByHand(ByHand, Script, Said);
        Wizard = RunWizard(ForWizard);
      }
      Ratios.push_back(Wizard.Total() / Manual.Total());
      std::printf("round %d, %s first: wizard: copy %.2f s, connect and checks %.2f s, blocks %.2f s, closing %.2f s"
                  " = %.2f s; by hand: cp %.2f s, sync %.2f s, isql-fb -i %.2f s = %.2f s; ratio %.2f\n",
                  Round + 1, Round % 2 == 0 ? "wizard" : "by hand", Wizard.Copy, Wizard.ConnectAndCheck,
                  Wizard.Blocks, Wizard.Closing, Wizard.Total(), Manual.Cp, Manual.Sync, Manual.Isql, Manual.Total(),
                  Ratios.back());
      AState.SetIterationTime(Wizard.Total());
    }
  }
  std::sort(Ratios.begin(), Ratios.end());
  AState.counters["size_mb"] = static_cast<double>(fs::file_size(Grown)) / (1 << 20);
  AState.counters["median_ratio"] = Ratios[Ratios.size() / 2];
  fs::remove_all(Folder);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInFolder(argc, argv, [](const fs::path& AWhere) {
    benchmark::RegisterBenchmark("UpdateRunAgainstByHand", [AWhere](benchmark::State& AState) { UpdateRunAgainstByHand(AState, AWhere); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  });
}
