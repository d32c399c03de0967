/*
 * Tests the Windows file-system queries: FileExists and GetDriveKind, InspectFile, ReadFileStart
 * and FreeSpaceOf. Each test makes its own TTempFolder and checks what the queries report for
 * files, folders and missing paths in it. InspectFile is also given reserved device names and a
 * pipe name, and under Wine it is given links, a FIFO and a device node made on the Linux side.
 * The Wine-only tests skip themselves when there is no Linux side, no mounted volume, or no root
 * to make a device node.
 */
#include "platform/FileSystem.h"

#include "platform/win/WindowsApi.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileOperations.h"
#include "testsupport/win/LinuxSide.h"
#include "platform/win/WideText.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

TEST(FileSystem, ADirectoryIsNoFileAndAMissingFolderIsNoVolume) {
  const testsupport::TTempFolder Folder;
  testsupport::WriteFileBytes(Folder.File("client.fdb"), "x");
  EXPECT_TRUE(FileExists(Folder.File("client.fdb")));
  // The folder itself exists, but a directory is not a file.
  EXPECT_FALSE(FileExists(testsupport::Utf8Of(Folder.Path())));
  EXPECT_FALSE(FileExists(Folder.File("no-such-file.fdb")));
  EXPECT_FALSE(FileExists(Folder.File("*.fdb"))) << "a wildcard names no file";
  // A path under a folder that does not exist has no root directory to report a drive kind for.
  EXPECT_EQ(GetDriveKind(Folder.File("no-such-folder\\client.fdb")), TDriveKind::NoRootDir);
}

// The temporary folder is on the system's own disk, on Windows and under Wine alike.
TEST(FileSystem, TheTemporaryFolderIsOnAFixedDisk) {
  const testsupport::TTempFolder Folder;
  EXPECT_EQ(GetDriveKind(Folder.File("client.fdb")), TDriveKind::Fixed);
}

namespace fs = std::filesystem;
using testsupport::TLinuxSide;
using testsupport::TLinuxSmallVolume;

// 1 << 20, that is 1,048,576 bytes.
constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;

// A folder's path in its long form, as the system names an open file: the temporary folder's
// path may hold short (8.3) names.
std::string LongPathOf(const fs::path& AFolder) {
  // The wide Windows API takes paths of up to 32767 characters plus the terminator, so one call
  // always has room. On failure the call returns 0 and the string is left empty.
  std::wstring Long(32768, L'\0');
  Long.resize(GetLongPathNameW(AFolder.c_str(), Long.data(), static_cast<DWORD>(Long.size())));
  return win::NarrowToUtf8(Long);
}

struct TInspectCase {
  const char* Name;
  TFileKind Kind;
  const char* RealName;  // relative to the folder; none for a missing file
  // Links and Size are compared only through ExpectFacts, which skips Links when it is 0 unless
  // the kind is Missing.
  std::uint64_t Links;   // 0: not checked
  std::uint64_t Size;
  int Error;
};

void ExpectFacts(const std::string& AFolder, const TInspectCase& ACase) {
  SCOPED_TRACE(ACase.Name);
  const ULONGLONG Start = GetTickCount64();
  const TFileFacts Facts = InspectFile(AFolder + "\\" + ACase.Name);
  // Opening a pipe or device to inspect it could block, so a result taking two seconds or more
  // fails the test.
  EXPECT_LT(GetTickCount64() - Start, 2000U) << "it waited";
  EXPECT_EQ(Facts.Kind, ACase.Kind);
  // A missing file has no real path, so the expectation is the empty string.
  EXPECT_EQ(Facts.RealPath, ACase.RealName != nullptr ? AFolder + "\\" + ACase.RealName : std::string());
  // For a missing file a link count of 0 is required, not skipped.
  if (ACase.Links != 0 || ACase.Kind == TFileKind::Missing) {
    EXPECT_EQ(Facts.LinkCount, ACase.Links);
  }
  EXPECT_EQ(Facts.Size, ACase.Size);
  EXPECT_EQ(Facts.Error, ACase.Error);
}

TEST(InspectFile, TellsWhatAPathNamesAndWhichFileItReallyIs) {
  const testsupport::TTempFolder Folder;
  const std::string Path = LongPathOf(Folder.Path());
  ASSERT_TRUE(CreateDirectoryW(win::WidenUtf8(Path + "\\other").c_str(), nullptr));
  testsupport::WriteFileBytes(Path + "\\client.fdb", "database");
  // The hard link gives the file two names, so both cases below expect a link count of 2 and the 8
  // bytes of "database". Each name is its own real path.
  ASSERT_TRUE(CreateHardLinkW(win::WidenUtf8(Path + "\\second-name.fdb").c_str(),
                              win::WidenUtf8(Path + "\\client.fdb").c_str(), nullptr))
      << GetLastError();
  const TInspectCase Cases[] = {
      {"client.fdb", TFileKind::Regular, "client.fdb", 2, 8, 0},
      {"second-name.fdb", TFileKind::Regular, "second-name.fdb", 2, 8, 0},
      {"other", TFileKind::Directory, "other", 0, 0, 0},
      {"missing.fdb", TFileKind::Missing, nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
      {"no-such-folder\\client.fdb", TFileKind::Missing, nullptr, 0, 0, ERROR_PATH_NOT_FOUND},
  };
  for (const TInspectCase& Case : Cases) {
    ExpectFacts(Path, Case);
  }
  // The reserved names are devices, told by their names without being opened (CON opens only
  // for reading or writing); a pipe's name is not opened either, as that connects to its server.
  for (const char* Device : {"NUL", "CON", "com1"}) {
    EXPECT_EQ(InspectFile(Device).Kind, TFileKind::Device) << Device;
  }
  EXPECT_EQ(InspectFile("\\\\.\\pipe\\dbupdate-no-such-pipe").Kind, TFileKind::Pipe);
}

// Symbolic links, a FIFO and a device node: what Wine shows of the Linux side's files, made there.
TEST(InspectFile, UnderWineFollowsLinuxLinksAndTellsPipesAndDevices) {
  const TLinuxSide Linux;
  if (!Linux.Available()) {
    GTEST_SKIP() << "not under Wine: no Linux side to make links, FIFOs and device nodes";
  }
  const testsupport::TTempFolder Folder;
  const std::string Path = LongPathOf(Folder.Path());
  const testsupport::TLinuxRemoval Removal(Linux, Path);
  ASSERT_TRUE(CreateDirectoryW(win::WidenUtf8(Path + "\\other").c_str(), nullptr));
  testsupport::WriteFileBytes(Path + "\\other\\real.fdb", "twelve bytes");
  const std::string Unix = TLinuxSide::Quoted(Linux.UnixPathOf(Path));
  // Makes the chain a → b → other/real.fdb. Inspecting "a" must resolve to the final file: link
  // count 1 and the 12 bytes of "twelve bytes". "dangling" points at nothing and reads as missing.
  const TLinuxSide::TOutcome Made = Linux.Run("cd " + Unix + " && ln -s other/real.fdb b && ln -s b a && "
                                              "ln -s nowhere.fdb dangling && mkfifo pipe");
  ASSERT_EQ(Made.Status, 0) << Made.Said;
  const TInspectCase Cases[] = {
      {"a", TFileKind::Regular, "other\\real.fdb", 1, 12, 0},
      {"pipe", TFileKind::Pipe, "pipe", 0, 0, 0},
      {"dangling", TFileKind::Missing, nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
  };
  for (const TInspectCase& Case : Cases) {
    ExpectFacts(Path, Case);
  }
  int Error = 0;
  // A FIFO is refused with ERROR_NOT_SUPPORTED rather than read, as a read could wait for a writer
  // for ever.
  EXPECT_EQ(ReadFileStart(Path + "\\pipe", 16, Error), std::nullopt);
  EXPECT_EQ(Error, ERROR_NOT_SUPPORTED);

  const TLinuxSide::TOutcome Device = Linux.Run("mknod " + Unix + "/device c 1 3");
  if (Device.Status != 0) {
    // A skip here still keeps the checks above, which have already run.
    GTEST_SKIP() << "the Linux side cannot make a device node here (it needs root): " << Device.Said;
  }
  ExpectFacts(Path, {"device", TFileKind::Device, "device", 0, 0, 0});
}

TEST(ReadFileStart, ReadsTheStartOfARegularFileAndRefusesAnythingElse) {
  const testsupport::TTempFolder Folder;
  testsupport::WriteFileBytes(Folder.File("client.fdb"), "header, then pages");
  int Error = -1;
  // Asking for 6 bytes gives exactly the first 6, and Error is reset from -1 to 0.
  EXPECT_EQ(ReadFileStart(Folder.File("client.fdb"), 6, Error), "header");
  EXPECT_EQ(Error, 0);
  // Asking for 1000 bytes of an 18-byte file returns all 18.
  EXPECT_EQ(ReadFileStart(Folder.File("client.fdb"), 1000, Error), "header, then pages") << "all of a shorter file";
  const struct {
    std::string Path;
    int Error;
  } Refused[] = {{"NUL", ERROR_NOT_SUPPORTED},
                 {testsupport::Utf8Of(Folder.Path()), ERROR_NOT_SUPPORTED},
                 {Folder.File("missing.fdb"), ERROR_FILE_NOT_FOUND}};
  for (const auto& Case : Refused) {
    EXPECT_EQ(ReadFileStart(Case.Path, 16, Error), std::nullopt) << Case.Path;
    EXPECT_EQ(Error, Case.Error) << Case.Path;
  }
}

TEST(FreeSpaceOf, IsAPlausibleNumberForTheTemporaryFolderAndNoneForAMissingOne) {
  const testsupport::TTempFolder Folder;
  const std::optional<std::uint64_t> Free = FreeSpaceOf(testsupport::Utf8Of(Folder.Path()));
  ASSERT_TRUE(Free);
  EXPECT_GT(*Free, 0U);
  // Free space can never exceed the volume's capacity as std::filesystem reports it.
  EXPECT_LE(*Free, fs::space(Folder.Path()).capacity);
  EXPECT_EQ(FreeSpaceOf(Folder.File("no-such-folder")), std::nullopt);
}

// Under Wine a volume mounted on the Linux side is the room of the folder it is mounted on.
TEST(FreeSpaceOf, IsTheRoomOfTheVolumeMountedOnTheFolder) {
  const TLinuxSide Linux;
  const testsupport::TTempFolder Folder;
  const TLinuxSmallVolume Volume(Linux, Folder.File("small"), 4 * Mebibyte);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.Reason();
  }
  // A freshly mounted 4 MiB volume is expected to report all 4 MiB free.
  EXPECT_EQ(FreeSpaceOf(Folder.File("small")), 4 * Mebibyte);
  testsupport::WriteFileBytes(Folder.File("small\\one-mebibyte"), std::string(Mebibyte, 'x'));
  // After one MiB is written the expectation is 3 MiB. The trailing backslash must name the same
  // folder.
  EXPECT_EQ(FreeSpaceOf(Folder.File("small\\")), 3 * Mebibyte);
}

}  // namespace
}  // namespace platform
