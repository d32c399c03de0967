// --check against the update itself on a database of about 2 GB, in the same process: the wall
// time of each, the steps their reports give (the copy, the checks, the blocks) and whether the
// copy was a clone; and what writing the report costs next to the run it tells of.
//
// bench_check [--folder=DIR] [--rows=N] [benchmark options]: the files go to DIR, else to TMPDIR
// or /tmp. --rows sets how many rows of about 4 kB the demo database is grown by (a small number
// for a quick try). The grown database is made once per run and removed at the end. Besides the
// benchmark's table it prints one line for scripts:
//   summary check_s=… update_s=… check_copy_ms=… update_copy_ms=… copy_way=clone|copy … report_us=… report_bytes=…
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/RunReport.h"
#include "app/cli/UnattendedRun.h"
#include "bench/BenchFolder.h"
#include "bench/GrownDatabase.h"
#include "package/EmbeddedResources.h"
#include "platform/FileOperations.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int Rounds = 3;
constexpr int ReportWrites = 300;

double Seconds(TClock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

// A copy with blocks of its own, on disk. Through streams on purpose: the system's copy may clone
// on a file system that can, and the check's own clone of a clone would tell nothing about a
// database that shares no blocks.
void CopyOwnBlocks(const std::string& AFrom, const std::string& ATo) {
  {
    std::ifstream From(AFrom, std::ios::binary);
    std::ofstream To(ATo, std::ios::binary | std::ios::trunc);
    To << From.rdbuf();
    if (!From || !To.flush()) {
      throw std::runtime_error("cannot copy " + AFrom + " to " + ATo);
    }
  }
  if (!platform::TSystemFileOperations().FlushFile(ATo).Succeeded()) {
    throw std::runtime_error("cannot flush " + ATo);
  }
}

class TDiscardedOutput final : public app::TUnattendedOutput {
public:
  void WriteLogLine(std::string_view) override {}
  void WriteMessage(std::string_view) override {}
};

struct TTimedRun {
  double Wall = 0;  // seconds
  std::int64_t CopyMs = 0;
  std::int64_t ChecksMs = 0;
  std::int64_t BlocksMs = 0;
  bool Cloned = false;
  app::TReportFacts Facts;
};

TTimedRun RunTimed(const std::vector<std::string>& AArguments) {
  const app::TCommandLine Line = app::ParseCommandLine(AArguments);
  if (Line.FKind != app::TCommandKind::Unattended) {
    throw std::runtime_error("command line refused: " + Line.FError);
  }
  const app::TUnattendedEnvironment Environment{package::EmbeddedResources(), "bench_check",
                                                [] { return app::TLocaleTimeSettings{}; }};
  TDiscardedOutput Output;
  TTimedRun Timed;
  const auto Start = TClock::now();
  const app::TExitStatus Status = app::RunUnattended(Line, Environment, Output, {}, &Timed.Facts);
  Timed.Wall = Seconds(TClock::now() - Start);
  if (Status != app::TExitStatus::Updated || !Timed.Facts.Run) {
    std::string Log;
    for (const std::string& LogLine : Timed.Facts.LogLines) {
      Log += "\n  " + LogLine;
    }
    throw std::runtime_error(std::string("the run ended ") + app::OutcomeName(Status, Timed.Facts.Mode) +
                             Timed.Facts.StartError + Log);
  }
  const update::TRunReport& Run = *Timed.Facts.Run;
  Timed.CopyMs = Run.CopyMs.value_or(0);
  Timed.ChecksMs = Run.ChecksMs.value_or(0);
  Timed.BlocksMs = std::accumulate(Run.BlockMs.begin(), Run.BlockMs.end(), std::int64_t{0});
  Timed.Cloned = Run.Cloned.value_or(false);
  return Timed;
}

const char* WayOf(const TTimedRun& ARun) { return ARun.Cloned ? "clone" : "copy"; }

void PrintRun(const char* AWhat, const TTimedRun& ARun) {
  std::printf("  %-6s %7.2f s: copy %lld ms (%s), checks %lld ms, blocks %lld ms\n", AWhat, ARun.Wall,
              static_cast<long long>(ARun.CopyMs), WayOf(ARun), static_cast<long long>(ARun.ChecksMs),
              static_cast<long long>(ARun.BlocksMs));
}

template <typename T>
T Median(std::vector<T> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

// The report as the program writes it at the end of a run: made from the facts, then put in
// place of its file once on disk. Microseconds per report, over enough writes to smooth the
// disk's flushes.
double ReportMicroseconds(const app::TReportFacts& AFacts, const fs::path& AFolder, std::size_t& ABytes) {
  platform::TSystemFileOperations Files;
  const std::string Path = (AFolder / "report.json").string();
  const auto Start = TClock::now();
  for (int Write = 0; Write < ReportWrites; ++Write) {
    const std::string Text = app::ReportText(AFacts);
    if (!Files.WriteFileReplacing(Path, Text).Succeeded()) {
      throw std::runtime_error("cannot write " + Path);
    }
    ABytes = Text.size();
  }
  const double Each = Seconds(TClock::now() - Start) / ReportWrites * 1e6;
  fs::remove(Path);
  return Each;
}

void CheckAgainstUpdate(benchmark::State& AState, const fs::path& AWhere, int ARows) {
  const fs::path Folder = bench::MakeFolder(AWhere, "check-bench");
  const std::string Grown = (Folder / "grown.fdb").string();
  const std::string Work = (Folder / "work.fdb").string();
  bench::MakeGrownDatabase(Grown, ARows);
  ::sync();
  std::vector<double> CheckWall, UpdateWall;
  std::vector<std::int64_t> CheckCopy, UpdateCopy;
  TTimedRun LastCheck, LastUpdate;
  for (auto _ : AState) {
    for (int Round = 0; Round < Rounds; ++Round) {
      std::printf("round %d\n", Round + 1);
      // Each run gets a fresh copy: the check of a database the update has already changed
      // would fail, and both should start from the same state of the disk.
      CopyOwnBlocks(Grown, Work);
      ::sync();
      LastCheck = RunTimed({"--database", Work, "--check"});
      PrintRun("check", LastCheck);
      fs::remove(Work);

      CopyOwnBlocks(Grown, Work);
      ::sync();
      LastUpdate = RunTimed({"--database", Work, "--keep-backup"});
      PrintRun("update", LastUpdate);
      // Kept so that deleting 2 GB is not counted in the update's time.
      if (!LastUpdate.Facts.Run->BackupFile.empty()) {
        fs::remove(LastUpdate.Facts.Run->BackupFile);
      }
      fs::remove(Work);

      CheckWall.push_back(LastCheck.Wall);
      UpdateWall.push_back(LastUpdate.Wall);
      CheckCopy.push_back(LastCheck.CopyMs);
      UpdateCopy.push_back(LastUpdate.CopyMs);
      AState.SetIterationTime(LastCheck.Wall);
    }
  }
  std::size_t ReportBytes = 0;
  const double ReportUs = ReportMicroseconds(LastUpdate.Facts, Folder, ReportBytes);
  const double CheckS = Median(CheckWall);
  const double UpdateS = Median(UpdateWall);
  AState.counters["size_mb"] = static_cast<double>(fs::file_size(Grown)) / (1 << 20);
  AState.counters["check_s"] = CheckS;
  AState.counters["update_s"] = UpdateS;
  AState.counters["report_us"] = ReportUs;
  AState.SetLabel(WayOf(LastCheck));
  std::printf("report: %zu bytes, %.0f us each = %.4f%% of the update's %.2f s\n", ReportBytes, ReportUs,
              ReportUs / (UpdateS * 1e6) * 100, UpdateS);
  std::printf("summary size_mb=%.0f check_s=%.3f update_s=%.3f check_copy_ms=%lld update_copy_ms=%lld "
              "check_checks_ms=%lld check_blocks_ms=%lld update_checks_ms=%lld update_blocks_ms=%lld "
              "copy_way=%s update_copy_way=%s report_us=%.0f report_bytes=%zu\n",
              static_cast<double>(fs::file_size(Grown)) / (1 << 20), CheckS, UpdateS,
              static_cast<long long>(Median(CheckCopy)), static_cast<long long>(Median(UpdateCopy)),
              static_cast<long long>(LastCheck.ChecksMs), static_cast<long long>(LastCheck.BlocksMs),
              static_cast<long long>(LastUpdate.ChecksMs), static_cast<long long>(LastUpdate.BlocksMs),
              WayOf(LastCheck), WayOf(LastUpdate), ReportUs, ReportBytes);
  std::fflush(stdout);
  fs::remove_all(Folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> Arguments;
  int Rows = bench::GrownDatabaseRows;
  for (int Index = 0; Index < argc; ++Index) {
    const std::string_view Argument = argv[Index];
    if (Argument.starts_with("--rows=")) {
      Rows = std::atoi(argv[Index] + 7);
    } else {
      Arguments.push_back(argv[Index]);
    }
  }
  return bench::RunInFolder(static_cast<int>(Arguments.size()), Arguments.data(), [Rows](const fs::path& AWhere) {
    benchmark::RegisterBenchmark("CheckAgainstUpdate",
                                 [AWhere, Rows](benchmark::State& AState) { CheckAgainstUpdate(AState, AWhere, Rows); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  });
}
