// The backup step of an update run (lock the database, copy it to the backup name, flushed to
// disk) against a plain `cp` of the same file, in one run; the longest stretch in which the copy
// gave no word of progress, which is how long the progress bar stands still; and the way the
// bytes went (a clone, the system's copy, or through memory).
//
// bench_backup [--folder=DIR] [benchmark options]: the files go to DIR, else to TMPDIR or /tmp.
// Besides the benchmark's table it prints one line for scripts:
//   summary backup_s=… cp_s=… cp_sync_s=… longest_silence_ms=… path=clone|copy_file_range|read_write
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "platform/FileOperations.h"
#include "testsupport/CopySteps.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr std::size_t FileSize = std::size_t{1} << 30;

void WriteRandomBytes(const fs::path& AFile) {
  std::ofstream File(AFile, std::ios::binary);
  std::mt19937_64 Random(42);
  std::vector<std::uint64_t> Chunk(1 << 17);
  for (std::size_t Written = 0; Written < FileSize; Written += Chunk.size() * sizeof(std::uint64_t)) {
    for (auto& Word : Chunk) {
      Word = Random();
    }
    File.write(reinterpret_cast<const char*>(Chunk.data()), static_cast<std::streamsize>(Chunk.size() * 8));
  }
}

// Random bytes, so that no file system can store the file as holes; on disk before the timing
// starts, as a database that has been in use is: a clone would otherwise pay for writing it out.
void WriteDatabase(const fs::path& AFile) {
  WriteRandomBytes(AFile);
  if (std::system(("sync '" + AFile.string() + "'").c_str()) != 0) {
    throw std::runtime_error("cannot flush the database file");
  }
}

double Seconds(TClock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

// The way a copy's bytes went, from the steps it took.
std::string WayOf(const testsupport::TCopySteps& ASteps) {
  if (ASteps.Count(platform::TCopyStep::ReadWrite) > 0) {
    return "read_write";
  }
  return ASteps.Count(platform::TCopyStep::CopyRange) > 0 ? "copy_file_range" : "clone";
}

void BackupStepAgainstCp(benchmark::State& AState, const fs::path& AWhere) {
  const fs::path Folder = bench::MakeFolder(AWhere, "backup-bench");
  const std::string Database = (Folder / "client.fdb").string();
  const std::string Backup = (Folder / "kvorn_2014121_1233.tmp").string();
  const std::string CpCopy = (Folder / "cp-copy.fdb").string();
  WriteDatabase(Database);
  testsupport::TCopySteps Steps;
  platform::TSystemFileOperations Files(Steps.Options());
  double BackupTotal = 0;
  double CpTotal = 0;
  double CpSyncTotal = 0;

  double LongestSilence = 0;

  for (auto _ : AState) {
    const auto BackupStart = TClock::now();
    auto LastWord = BackupStart;
    const auto Heard = [&] {
      const auto Now = TClock::now();
      LongestSilence = std::max(LongestSilence, Seconds(Now - LastWord));
      LastWord = Now;
    };
    {
      int Error = 0;
      const auto Lock = Files.LockExclusive(Database, Error);
      if (!Lock || !Files.CopyFileNoReplace(Database, Backup, [&](std::uint64_t, std::uint64_t) { Heard(); })
                        .Succeeded()) {
        AState.SkipWithError("the backup step failed");
        break;
      }
    }
    Heard();
    const double BackupTime = Seconds(TClock::now() - BackupStart);

    const auto CpStart = TClock::now();
    if (std::system(("cp '" + Database + "' '" + CpCopy + "'").c_str()) != 0) {
      AState.SkipWithError("cp failed");
      break;
    }
    const double CpTime = Seconds(TClock::now() - CpStart);
    // The backup flushes its copy to disk before it counts as made; cp does not.
    const auto SyncStart = TClock::now();
    if (std::system(("sync '" + CpCopy + "'").c_str()) != 0) {
      AState.SkipWithError("sync failed");
      break;
    }
    const double CpSyncTime = CpTime + Seconds(TClock::now() - SyncStart);

    AState.SetIterationTime(BackupTime);
    BackupTotal += BackupTime;
    CpTotal += CpTime;
    CpSyncTotal += CpSyncTime;
    fs::remove(Backup);
    fs::remove(CpCopy);
  }
  const auto Runs = static_cast<double>(AState.iterations());
  AState.counters["backup_s"] = BackupTotal / Runs;
  AState.counters["cp_s"] = CpTotal / Runs;
  AState.counters["cp_sync_s"] = CpSyncTotal / Runs;
  AState.counters["ratio"] = BackupTotal / CpTotal;
  AState.counters["ratio_to_cp_sync"] = BackupTotal / CpSyncTotal;
  AState.counters["longest_silence_ms"] = LongestSilence * 1000;
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(FileSize));
  AState.SetLabel(WayOf(Steps));
  std::printf("summary backup_s=%.3f cp_s=%.3f cp_sync_s=%.3f longest_silence_ms=%.0f path=%s\n", BackupTotal / Runs,
              CpTotal / Runs, CpSyncTotal / Runs, LongestSilence * 1000, WayOf(Steps).c_str());
  fs::remove_all(Folder);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInFolder(argc, argv, [](const fs::path& AWhere) {
    benchmark::RegisterBenchmark("BackupStepAgainstCp", [AWhere](benchmark::State& AState) { BackupStepAgainstCp(AState, AWhere); })
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  });
}
