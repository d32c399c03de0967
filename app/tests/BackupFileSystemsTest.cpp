// The backup of a database on the file systems a user's disk may have, each made on a loop
// device: where the file system can, the backup is a clone that shares the database's blocks,
// made in one step; elsewhere the system copies the bytes. Either way the backup holds exactly
// the old bytes and keeps them when the engine then writes to the database.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/TestScripts.h"
#include "platform/FileOperations.h"
#include "testsupport/CopySteps.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/LoopMount.h"
#include "testsupport/TempFolder.h"

namespace app {
namespace {

using platform::TCopyStep;

struct TFileSystemCase {
  const char* Name;
  std::vector<std::string> Make;  // the command that makes it on an image, the image's path last
  bool Clones;
  TCopyStep Carrier;  // the way the bytes go
};

void PrintTo(const TFileSystemCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// How many of a file's extents there are and how many share their blocks with another file;
// none where the file system does not tell.
struct TExtents {
  int All = 0;
  int Shared = 0;
};
std::optional<TExtents> ExtentsOf(const std::string& APath) {
  constexpr unsigned MaxExtents = 256;
  const int File = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> Buffer((sizeof(fiemap) + MaxExtents * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
  auto* Map = reinterpret_cast<fiemap*>(Buffer.data());
  Map->fm_length = FIEMAP_MAX_OFFSET;
  Map->fm_flags = FIEMAP_FLAG_SYNC;
  Map->fm_extent_count = MaxExtents;
  const int Result = ::ioctl(File, FS_IOC_FIEMAP, Map);
  ::close(File);
  if (Result != 0) {
    return std::nullopt;
  }
  TExtents Extents;
  for (unsigned Index = 0; Index < Map->fm_mapped_extents; ++Index) {
    ++Extents.All;
    Extents.Shared += (Map->fm_extents[Index].fe_flags & FIEMAP_EXTENT_SHARED) != 0 ? 1 : 0;
  }
  return Extents;
}

class BackupOn : public ::testing::TestWithParam<TFileSystemCase> {
protected:
  void SetUp() override {
    FMount.emplace(GetParam().Make);
    if (!FMount->Mounted()) {
      GTEST_SKIP() << FMount->WhyNot();
    }
  }
  void TearDown() override {
    if (FMount) {
      EXPECT_EQ(FMount->Unmount(), "");
    }
  }

  std::string MountPoint() const { return FMount->Path(); }

  std::optional<testsupport::TLoopMount> FMount;
};

TEST_P(BackupOn, TheBackupHoldsTheOldBytesAndKeepsThemAsTheDatabaseChanges) {
  const testsupport::TTempFolder Fixture;
  const std::string Database = MountPoint() + "/demo.fdb";
  const std::string Backup = MountPoint() + "/kvorn_201475_839.tmp";
  testsupport::WriteFileBytes(Database, testsupport::ReadFileBytes(testsupport::MakeDemoDatabase(Fixture)));
  const std::string Old = testsupport::ReadFileBytes(Database);
  testsupport::TCopySteps Steps;
  platform::TSystemFileOperations Files(Steps.Options());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Progress;

  const auto Result =
      Files.CopyFileNoReplace(Database, Backup, [&](std::uint64_t ADone, std::uint64_t ATotal) {
        Progress.emplace_back(ADone, ATotal);
      });

  ASSERT_TRUE(Result.Succeeded()) << Result.Error;
  EXPECT_TRUE(testsupport::ReadFileBytes(Backup) == Old);
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(Progress.back(), std::make_pair(std::uint64_t{Old.size()}, std::uint64_t{Old.size()}));
  EXPECT_EQ(Steps.Count(TCopyStep::Clone), 1) << "a clone is tried first";
  if (GetParam().Clones) {
    EXPECT_EQ(Steps.Count(TCopyStep::CopyRange) + Steps.Count(TCopyStep::ReadWrite), 0) << "the clone made the copy";
  } else {
    EXPECT_GE(Steps.Count(GetParam().Carrier), 1);
  }
  if (const auto Extents = ExtentsOf(Backup)) {
    EXPECT_GT(Extents->All, 0);
    EXPECT_EQ(Extents->Shared, GetParam().Clones ? Extents->All : 0) << "blocks shared with the database";
  }

  testsupport::ExecuteSql(Database, testing::SChangeBlock);
  EXPECT_FALSE(testsupport::ReadFileBytes(Database) == Old) << "the engine wrote to the database";
  EXPECT_TRUE(testsupport::ReadFileBytes(Backup) == Old) << "and not to the backup";
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, BackupOn,
    ::testing::Values(TFileSystemCase{"xfs", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, true, TCopyStep::Clone},
                      TFileSystemCase{"btrfs", {"mkfs.btrfs", "-q", "-f"}, true, TCopyStep::Clone},
                      TFileSystemCase{"ext4", {"mkfs.ext4", "-q", "-F"}, false, TCopyStep::CopyRange},
                      TFileSystemCase{"tmpfs", {}, false, TCopyStep::CopyRange}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace app
