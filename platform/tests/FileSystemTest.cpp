#include "platform/FileSystem.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tests/PosixFiles.h"
#include "testsupport/LoopMount.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The file system type the mount table gives for the volume that holds APath: an account of
// the volume independent of the one under test.
std::string MountedTypeOf(const fs::path& APath) {
  const std::string Path = fs::weakly_canonical(APath).string();
  std::ifstream Mounts("/proc/self/mounts");
  std::string Best;
  std::string Type;
  for (std::string Line; std::getline(Mounts, Line);) {
    std::istringstream Fields(Line);
    std::string Device, MountPoint, MountType;
    Fields >> Device >> MountPoint >> MountType;
    const bool Holds = Path == MountPoint || Path.starts_with(MountPoint == "/" ? MountPoint : MountPoint + "/");
    if (Holds && MountPoint.size() >= Best.size()) {
      Best = MountPoint;
      Type = MountType;
    }
  }
  return Type;
}

TEST(FileSystem, ADirectoryIsNoFileAndAMissingFolderIsNoVolume) {
  const testsupport::TTempFolder Folder;
  testsupport::WriteFileBytes(Folder.File("client.fdb"), "x");
  EXPECT_TRUE(FileExists(Folder.File("client.fdb")));
  EXPECT_FALSE(FileExists(Folder.Path().string()));
  EXPECT_FALSE(FileExists(Folder.File("no-such-file.fdb")));
  EXPECT_EQ(GetDriveKind(Folder.File("no-such-folder/client.fdb")), TDriveKind::NoRootDir);
}

// Checked where this machine has such volumes; said so where it has not.
TEST(FileSystem, ADiskVolumeIsFixed) {
  const testsupport::TTempFolder Folder;
  const std::string Type = MountedTypeOf(Folder.Path());
  if (Type != "ext4" && Type != "xfs" && Type != "btrfs") {
    GTEST_SKIP() << "the temporary folder is on " << Type << ", not on a disk file system";
  }
  EXPECT_EQ(GetDriveKind(Folder.File("client.fdb")), TDriveKind::Fixed) << Type;
}

TEST(FileSystem, AMemoryVolumeIsARamDisk) {
  if (MountedTypeOf("/dev/shm") != "tmpfs") {
    GTEST_SKIP() << "no tmpfs at /dev/shm on this machine";
  }
  EXPECT_EQ(GetDriveKind("/dev/shm/client.fdb"), TDriveKind::RamDisk);
}

constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;

// A socket file, as a program that listens on one leaves it; false when it cannot be made.
bool MakeSocketFile(const std::string& APath) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (APath.size() >= sizeof Address.sun_path) {
    return false;
  }
  std::memcpy(Address.sun_path, APath.c_str(), APath.size() + 1);
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool Bound = Socket >= 0 && ::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
  if (Socket >= 0) {
    ::close(Socket);
  }
  return Bound;
}

// Each kind of thing a chosen path may name, made in the test's own folder, and links to them;
// none is opened, and the FIFO is looked at without waiting for a writer.
TEST(InspectFile, TellsWhatAPathNamesAndWhichFileItReallyIs) {
  const testsupport::TTempFolder Folder;
  const fs::path Real = fs::canonical(Folder.Path());  // the temporary folder may lie behind a link itself
  fs::create_directory(Folder.Path() / "other");
  testsupport::WriteFileBytes(Folder.File("other/real.fdb"), "twelve bytes");
  fs::create_symlink("other/real.fdb", Folder.Path() / "b");
  fs::create_symlink("b", Folder.Path() / "a");
  fs::create_symlink("nowhere.fdb", Folder.Path() / "dangling");
  testsupport::WriteFileBytes(Folder.File("client.fdb"), "database");
  fs::create_hard_link(Folder.Path() / "client.fdb", Folder.Path() / "second-name.fdb");
  const std::string Fifo = Folder.File("pipe");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_TRUE(MakeSocketFile(Folder.File("socket"))) << std::strerror(errno);

  struct TCase {
    const char* Name;
    TFileKind Kind;
    const char* RealName;   // relative to the folder; none for a missing file
    std::uint64_t Links;    // 0: not checked (a folder's count is the file system's own)
    std::uint64_t Size;
    int Error;
  };
  const TCase Cases[] = {
      {"client.fdb", TFileKind::Regular, "client.fdb", 2, 8, 0},
      {"second-name.fdb", TFileKind::Regular, "second-name.fdb", 2, 8, 0},
      {"a", TFileKind::Regular, "other/real.fdb", 1, 12, 0},
      {"other", TFileKind::Directory, "other", 0, 0, 0},
      {"pipe", TFileKind::Pipe, "pipe", 1, 0, 0},
      {"socket", TFileKind::Socket, "socket", 1, 0, 0},
      {"missing.fdb", TFileKind::Missing, nullptr, 0, 0, ENOENT},
      {"dangling", TFileKind::Missing, nullptr, 0, 0, ENOENT},
      {"client.fdb/inside", TFileKind::Missing, nullptr, 0, 0, ENOTDIR},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Facts = testing::WithoutWaitingOn(Fifo, [&] { return InspectFile(Folder.File(Case.Name)); });
    ASSERT_TRUE(Facts) << "it waited on the FIFO";
    EXPECT_EQ(Facts->Kind, Case.Kind);
    EXPECT_EQ(Facts->RealPath, Case.RealName != nullptr ? (Real / Case.RealName).string() : std::string());
    if (Case.Links != 0 || Case.Kind == TFileKind::Missing) {
      EXPECT_EQ(Facts->LinkCount, Case.Links);
    }
    EXPECT_EQ(Facts->Size, Case.Size);
    EXPECT_EQ(Facts->Error, Case.Error);
  }
}

// A device node of the test's own (the null device's numbers, away from /dev): it is told apart
// and never read.
TEST(InspectFile, TellsADeviceAndReadsNothingFromIt) {
  const testsupport::TTempFolder Folder;
  const std::string Device = Folder.File("device");
  if (::mknod(Device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (it needs root): " << std::strerror(errno);
  }
  const TFileFacts Facts = InspectFile(Device);
  EXPECT_EQ(Facts.Kind, TFileKind::Device);
  EXPECT_EQ(Facts.RealPath, fs::canonical(Folder.Path()) / "device");
  int Error = 0;
  EXPECT_EQ(ReadFileStart(Device, 16, Error), std::nullopt);
  EXPECT_EQ(Error, ENODEV);
}

TEST(ReadFileStart, ReadsTheStartOfARegularFileAndRefusesAnythingElseAtOnce) {
  const testsupport::TTempFolder Folder;
  testsupport::WriteFileBytes(Folder.File("client.fdb"), "header, then pages");
  int Error = -1;
  EXPECT_EQ(ReadFileStart(Folder.File("client.fdb"), 6, Error), "header");
  EXPECT_EQ(Error, 0);
  EXPECT_EQ(ReadFileStart(Folder.File("client.fdb"), 1000, Error), "header, then pages") << "all of a shorter file";
  EXPECT_EQ(ReadFileStart(Folder.File("client.fdb"), 0, Error), "");

  const std::string Fifo = Folder.File("pipe");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
  const struct {
    const char* Name;
    int Error;
  } Refused[] = {{"pipe", ENODEV}, {"", ENODEV}, {"missing.fdb", ENOENT}};
  for (const auto& Case : Refused) {
    SCOPED_TRACE(Case.Name);
    const auto Start = testing::WithoutWaitingOn(Fifo, [&] {
      int Code = 0;
      auto Read = ReadFileStart(Folder.File(Case.Name), 16, Code);
      return std::make_pair(Read, Code);
    });
    ASSERT_TRUE(Start) << "it waited on the FIFO";
    EXPECT_EQ(Start->first, std::nullopt);
    EXPECT_EQ(Start->second, Case.Error);
  }
}

TEST(FreeSpaceOf, IsAPlausibleNumberForTheTemporaryFolderAndNoneForAMissingOne) {
  const testsupport::TTempFolder Folder;
  const std::optional<std::uint64_t> Free = FreeSpaceOf(Folder.Path().string());
  ASSERT_TRUE(Free);
  EXPECT_GT(*Free, 0U);
  EXPECT_LE(*Free, fs::space(Folder.Path()).capacity);
  EXPECT_EQ(FreeSpaceOf(Folder.File("no-such-folder")), std::nullopt);
}

// The volume that holds the folder, not the one the folder's parent lies on.
TEST(FreeSpaceOf, IsTheRoomOfTheVolumeMountedOnTheFolder) {
  const testsupport::TLoopMount Volume({}, 4);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.WhyNot();
  }
  EXPECT_EQ(FreeSpaceOf(Volume.Path()), 4 * Mebibyte);
  testsupport::WriteFileBytes(Volume.Path() + "/one-mebibyte", std::string(Mebibyte, 'x'));
  EXPECT_EQ(FreeSpaceOf(Volume.Path() + "/"), 3 * Mebibyte);
}

}  // namespace
}  // namespace platform
