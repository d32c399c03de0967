// The look a run takes at the chosen file before it makes anything: what the name stands for,
// the header page in one read of at most DatabaseHeaderReadSize bytes, and the verdict. Against
// the backup copy of the same database, which comes right after it, so that the look's share of a
// run shows; the file's size does not change what the look reads.
//
// bench_database_look [--folder=DIR] [benchmark options]: the files go to DIR, else to TMPDIR or
// /tmp.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "update/DatabaseFileCheck.h"
#include "bench/BenchFolder.h"
#include "platform/FileOperations.h"
#include "testsupport/FixtureDatabase.h"

namespace {

namespace fs = std::filesystem;

// A demo database in a folder of the benchmark's own.
class TLookFixture {
public:
  explicit TLookFixture(const fs::path& AWhere) : FFolder(bench::MakeFolder(AWhere, "database-look")) {
    FDatabase = (FFolder / "demo.fdb").string();
    const testsupport::TTempFolder Scratch;
    fs::copy_file(testsupport::MakeDemoDatabase(Scratch), FDatabase);
  }
  ~TLookFixture() { fs::remove_all(FFolder); }
  TLookFixture(const TLookFixture&) = delete;
  TLookFixture& operator=(const TLookFixture&) = delete;

  std::string FDatabase;

private:
  fs::path FFolder;
};

void LookAtTheDatabase(benchmark::State& AState, const fs::path& AWhere) {
  const TLookFixture Fixture(AWhere);
  platform::TSystemFileOperations Files;
  for (auto _ : AState) {
    const platform::TFileFacts Facts = Files.InspectFile(Fixture.FDatabase);
    const std::string Real = update::RealFileOf(Fixture.FDatabase, Facts);
    int Error = 0;
    const auto Header = update::ReadDatabaseHeader(Files, Real, Error);
    auto Refusal = update::RefusalOfFile(Facts);
    if (!Refusal) {
      Refusal = update::RefusalOfHeader(Header, 3, Real);
    }
    if (Refusal || Error != 0) {
      throw std::runtime_error("the demo database is refused");
    }
    benchmark::DoNotOptimize(Header);
  }
}

void CopyTheDatabase(benchmark::State& AState, const fs::path& AWhere) {
  const TLookFixture Fixture(AWhere);
  platform::TSystemFileOperations Files;
  const std::string Backup = Fixture.FDatabase + ".copy";
  for (auto _ : AState) {
    if (!Files.CopyFileNoReplace(Fixture.FDatabase, Backup, {}).Succeeded()) {
      throw std::runtime_error("cannot copy the demo database");
    }
    AState.PauseTiming();
    fs::remove(Backup);
    AState.ResumeTiming();
  }
  AState.counters["bytes"] = static_cast<double>(fs::file_size(Fixture.FDatabase));
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInFolder(argc, argv, [](const fs::path& AWhere) {
    benchmark::RegisterBenchmark("LookAtTheDatabase", [AWhere](benchmark::State& AState) {
      LookAtTheDatabase(AState, AWhere);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CopyTheDatabase", [AWhere](benchmark::State& AState) {
      CopyTheDatabase(AState, AWhere);
    })->Unit(benchmark::kMicrosecond);
  });
}
