// Power cuts at every point of an update run, its restore and the next start's recovery. A child
// runs the wizard on a real database with a recorder under its file calls; the recording is
// replayed, and at each point the folders a power cut could leave (only what was flushed, and
// any part of what was not) are checked: a complete database stands under its name with the old
// or the updated contents, and where it may be neither, a record the next start can read names
// a backup with the old bytes. Each file operation that reported success must also have put its
// result on disk. The same runs, each with one of the program's flushes left out, must fail
// these checks: a flush that no check needs would be one no test guards. The backup is made in the
// way the test's own folder allows, and in the two other ways a user's disk may take: a clone on
// a file system that shares blocks (an XFS with reflink, mounted for the test), and a copy under
// a hidden temporary name where unnamed files are refused.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "update/RunFiles.h"
#include "app/tests/TestScripts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/LoopMount.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"
#include "testsupport/powercut/PowerCutModel.h"
#include "testsupport/powercut/RecordFormat.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::powercut::TFileImage;
using testsupport::powercut::TFolderImage;
using testsupport::powercut::TFolderState;
using testsupport::powercut::TRecordedRun;

const std::string SDatabase = "demo.fdb";
const std::string SInterruptedBackup = "kvorn_201475_839.tmp";

// The states are sampled from a seed; another can be given to look further.
std::uint64_t Seed() {
  const char* Given = std::getenv("DBUPDATE_POWER_CUT_SEED");
  return Given != nullptr ? std::strtoull(Given, nullptr, 10) : 1;
}

// What the next start would misread in AState, or what is lost in it; empty when nothing.
std::string FaultIn(const TFolderState& AState, const TFileImage& AOld, const TFileImage& AEnd) {
  const auto Database = AState.File(SDatabase);
  if (!Database) {
    return "no database under its name";
  }
  if (const auto Record = AState.File(update::RunRecordFile(SDatabase))) {
    const auto BackupName = update::ParseRunRecord(Record->Bytes);
    if (!BackupName) {
      return "a record the next start cannot read (" + std::to_string(Record->Bytes.size()) + " bytes)";
    }
    const auto Backup = AState.File(*BackupName);
    if (!Backup) {
      // The next start takes the backup for put back already and only removes the record.
      return *Database == AOld ? std::string()
                               : "the record names the backup " + *BackupName +
                                     ", which is not there, over a changed database";
    }
    if (Backup->Bytes != AOld.Bytes) {
      return "the record's backup " + *BackupName + " does not hold the old bytes";
    }
    if (Backup->Mode != AOld.Mode) {
      return "the record's backup " + *BackupName + " lost the database's mode";
    }
    return {};
  }
  if (*Database != AOld && *Database != AEnd) {
    return "the database is neither the old nor the updated one, and no record names a backup";
  }
  return {};
}

// A name the program said was on disk that a power cut could still change.
std::string NotDurable(const std::string& AMark, const TFolderState& AKilled, const TFolderState& ACut) {
  const std::string Name = AMark.substr(AMark.find(' ') + 1);
  if (ACut.File(Name) == AKilled.File(Name)) {
    return {};
  }
  const char* What = !AKilled.Has(Name) ? " may come back" : ACut.Has(Name) ? " may lose what was written" : " may be gone";
  return Name + What + " after the operation on it reported success";
}

// The faults a power cut could cause anywhere in the run: one line per point, the first state
// that shows it.
std::vector<std::string> PowerCutFaults(const TRecordedRun& ARun, const TFileImage& AOld, const TFileImage& AEnd) {
  std::vector<std::string> Faults;
  ARun.ForEachPoint(Seed(), [&](const auto& APoint, const TFolderState& AKilled, const auto& ACut) {
    if (const std::string Fault = FaultIn(AKilled, AOld, AEnd); !Fault.empty()) {
      Faults.push_back("after " + APoint.Change + ", a kill: " + Fault);
      return;
    }
    for (const TFolderState& State : ACut) {
      std::string Fault = FaultIn(State, AOld, AEnd);
      if (Fault.empty() && APoint.Mark.starts_with("durable ")) {
        Fault = NotDurable(APoint.Mark, AKilled, State);
      }
      if (!Fault.empty()) {
        Faults.push_back("after " + APoint.Change + ", a " + State.Description() + ": " + Fault);
        return;
      }
    }
  });
  return Faults;
}

enum class TRunKind { Good, Failing, Recovery };

// Where and how the backup is made.
enum class TBackupWay {
  AsHere,      // in the test's own folder, in an unnamed file where its file system has them
  Clone,       // on an XFS with reflink, mounted for the test: a clone makes the whole copy
  HiddenName,  // under a hidden temporary name, as where the file system refuses unnamed files
};

struct TRunCase {
  TRunKind Kind;
  const char* Mode;  // the child's
  // A database that the engine writes without waiting for the disk (forced writes off), as
  // many are for speed: its pages reach the disk only when someone flushes them.
  bool WritesCached = false;
  const char* Name = Mode;
  TBackupWay Way = TBackupWay::AsHere;
};

void PrintTo(const TRunCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// One recorded run of the child.
struct TRecording {
  TFolderImage Start;
  std::optional<TRecordedRun> Run;
  TFolderImage End;  // the folder after the child
  std::string Said;
};

class PowerCut : public ::testing::TestWithParam<TRunCase> {
protected:
  static void SetUpTestSuite() {
    FFixtures = std::make_unique<testsupport::TTempFolder>();
    const std::string File = testsupport::MakeDemoDatabase(*FFixtures, SDatabase);
    FOldDatabase = testsupport::ReadFileBytes(File);
    const std::string Cached = FFixtures->File("cached.fdb");
    fs::copy_file(File, Cached);
    const int Status = testsupport::RunProgram({"gfix", "-write", "async", Cached, "-user", "SYSDBA"}, "/dev/null",
                                               FFixtures->File("gfix.txt"));
    ASSERT_EQ(Status, 0) << testsupport::ReadFileBytes(FFixtures->File("gfix.txt"));
    FOldCachedDatabase = testsupport::ReadFileBytes(Cached);
  }
  static void TearDownTestSuite() { FFixtures.reset(); }

  void SetUp() override {
    if (GetParam().Way == TBackupWay::Clone) {
      FMount.emplace(std::vector<std::string>{"mkfs.xfs", "-q", "-f", "-m", "reflink=1"});
      if (!FMount->Mounted()) {
        GTEST_SKIP() << "no file system that clones: " << FMount->WhyNot();
      }
    }
  }
  void TearDown() override {
    if (FMount) {
      EXPECT_EQ(FMount->Unmount(), "");
    }
  }

  // The run's folder, which holds nothing else.
  std::string RunFolder() const { return FMount ? FMount->Path() + "/run" : FFolder.Path().string(); }
  std::string RunFile(const std::string& AName) const { return RunFolder() + "/" + AName; }

  // The folder before the run: the database, and for a recovery the state a run killed after
  // its first block leaves.
  void PlaceStart() {
    fs::remove_all(RunFolder());
    fs::create_directories(RunFolder());
    const std::string Database = RunFile(SDatabase);
    testsupport::WriteFileBytes(Database, GetParam().WritesCached ? FOldCachedDatabase : FOldDatabase);
    fs::permissions(Database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write);
    if (GetParam().Kind == TRunKind::Recovery) {
      fs::copy_file(Database, RunFile(SInterruptedBackup));
      testsupport::WriteFileBytes(RunFile(update::RunRecordFile(SDatabase)), update::FormatRunRecord(SInterruptedBackup));
      testsupport::ExecuteSql(Database, testing::SChangeBlock);
    }
  }

  // Runs the child on a fresh start with the recorder, ADrop leaving out one flush.
  TRecording Record(const std::string& ADrop = {}) {
    PlaceStart();
    TRecording Recording;
    Recording.Start = testsupport::powercut::ReadFolder(RunFolder());
    const std::string Log = FLogs.File("run.log");
    const std::string Said = FLogs.File("said.txt");
    std::vector<std::string> Environment = {
        std::string("LD_PRELOAD=") + FILE_RECORDER,
        std::string(testsupport::powercut::SFolderVariable) + "=" + RunFolder(),
        std::string(testsupport::powercut::SLogVariable) + "=" + Log};
    if (!ADrop.empty()) {
      Environment.push_back(std::string(testsupport::powercut::SDropFlushVariable) + "=" + ADrop);
    }
    std::vector<std::string> Arguments = {POWER_CUT_CHILD, RunFile(SDatabase), GetParam().Mode};
    if (GetParam().Way == TBackupWay::HiddenName) {
      Arguments.emplace_back("hidden-name");
    }
    const int Status = testsupport::RunProgram(Arguments, "/dev/null", Said, Environment);
    Recording.Said = testsupport::ReadFileBytes(Said);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status << ": " << Recording.Said;
    if (GetParam().Way == TBackupWay::Clone) {
      EXPECT_NE(Recording.Said.find("copy steps: clone=1 copy-range=0 read-write=0"), std::string::npos)
          << "the clone made the backup: " << Recording.Said;
    }
    Recording.Run.emplace(Log, Recording.Start);
    Recording.End = testsupport::powercut::ReadFolder(RunFolder());
    return Recording;
  }

  // The database's contents before the run: for a recovery, the interrupted run's backup.
  static TFileImage Old(const TRecording& ARecording) {
    return ARecording.Start.at(GetParam().Kind == TRunKind::Recovery ? SInterruptedBackup : SDatabase);
  }

  static std::unique_ptr<testsupport::TTempFolder> FFixtures;
  static std::string FOldDatabase;
  static std::string FOldCachedDatabase;
  testsupport::TTempFolder FLogs;
  testsupport::TTempFolder FFolder;  // the run's, and nothing else, unless it runs on FMount
  std::optional<testsupport::TLoopMount> FMount;
};

std::unique_ptr<testsupport::TTempFolder> PowerCut::FFixtures;
std::string PowerCut::FOldDatabase;
std::string PowerCut::FOldCachedDatabase;

TEST_P(PowerCut, LeavesTheOldOrTheUpdatedDatabaseOrARecordOfItsBackupAtEveryPoint) {
  const TRecording Recording = Record();
  ASSERT_EQ(Recording.Run->End(), Recording.End) << "the recording missed a change the run made";
  const TFileImage& End = Recording.End.at(SDatabase);
  if (GetParam().Kind == TRunKind::Good) {
    EXPECT_NE(End, Old(Recording)) << "the run changed the database";
    EXPECT_EQ(Recording.End.size(), 1u) << "the backup was deleted as asked";
  } else {
    EXPECT_EQ(End, Old(Recording)) << "the old bytes are back";
  }
  const auto Faults = PowerCutFaults(*Recording.Run, Old(Recording), End);
  EXPECT_TRUE(Faults.empty()) << Faults.size() << " points with a fault (seed " << Seed() << "), the first: "
                              << Faults.front();
}

// Runs where every flush of the program has something to put on disk: with forced writes the
// engine's own writes need none. The copy's fdatasync calls are not left out: they only pace the
// copy, and the fsync after them puts every byte on disk.
class WithoutAFlush : public PowerCut {};

TEST_P(WithoutAFlush, TheRunFailsTheChecksWhicheverFlushIsLeftOut) {
  const TRecording Full = Record();
  const auto Flushes = Full.Run->Flushes();
  ASSERT_GT(Flushes.at("folder"), 0);
  for (const auto& [Kind, Count] : Flushes) {
    for (int Number = 1; Number <= Count; ++Number) {
      const std::string Drop = Kind + ":" + std::to_string(Number);
      const TRecording Recording = Record(Drop);
      const auto Faults = PowerCutFaults(*Recording.Run, Old(Recording), Recording.End.at(SDatabase));
      EXPECT_FALSE(Faults.empty()) << "without " << Drop << " no power cut loses anything";
      if (!Faults.empty()) {
        std::printf("without %s: %s\n", Drop.c_str(), Faults.front().c_str());
      }
    }
  }
}

const TRunCase GoodRunCached{TRunKind::Good, "good", true, "good_with_writes_cached"};
const TRunCase FailingRunCached{TRunKind::Failing, "failing", true, "failing_with_writes_cached"};
const TRunCase Recovery{TRunKind::Recovery, "recover"};
const TRunCase GoodRunCachedByClone{TRunKind::Good, "good", true, "good_with_writes_cached_by_clone",
                                    TBackupWay::Clone};
const TRunCase GoodRunCachedThroughAHiddenName{TRunKind::Good, "good", true,
                                               "good_with_writes_cached_through_a_hidden_name",
                                               TBackupWay::HiddenName};

std::string NameOfRun(const ::testing::TestParamInfo<TRunCase>& AInfo) { return AInfo.param.Name; }

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut,
                         ::testing::Values(TRunCase{TRunKind::Good, "good"}, TRunCase{TRunKind::Failing, "failing"},
                                           GoodRunCached, FailingRunCached, Recovery, GoodRunCachedByClone,
                                           GoodRunCachedThroughAHiddenName),
                         NameOfRun);
INSTANTIATE_TEST_SUITE_P(Runs, WithoutAFlush,
                         ::testing::Values(GoodRunCached, FailingRunCached, Recovery, GoodRunCachedByClone,
                                           GoodRunCachedThroughAHiddenName),
                         NameOfRun);

}  // namespace
}  // namespace app
