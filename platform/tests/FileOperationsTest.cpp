/*
 * Tests the POSIX file operations against real files in a test folder: copying without replacing,
 * replacing, writing, deleting, locking and reading small files. The copy suite runs twice, once
 * through an unnamed file and once through a temporary name. Through TCopySteps it answers chosen
 * copy steps for the system, which forces fallbacks and faults. Each copy test checks the bytes
 * and also that nothing beyond the expected names is left in the folder. The lock tests hold flock
 * locks from separate descriptors to show who sees them.
 */
#include "platform/FileOperations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "testsupport/CopySteps.h"
#include "testsupport/FileBytes.h"
#include "testsupport/HeldFile.h"
#include "testsupport/TempFolder.h"
#include "platform/tests/FileTestFolder.h"
#include "platform/tests/PosixFiles.h"
#include "testsupport/LoopMount.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using testing::RandomBytes;

// 17 bytes past 5 MiB, so a copy through the 4 MiB memory buffer takes two slices, and the second
// is short.
const std::string Payload = RandomBytes((std::size_t{5} << 20) + 17);

// The copy goes through an unnamed file where the file system offers one, else through a
// temporary name: both ways must keep the same promises.
struct TCopyWay {
  const char* Name;
  bool UseUnnamedTemporary;
};

// Each parameter runs every test of this suite once in its own way.
class CopyFile : public testing::TFileTestFolder, public ::testing::TestWithParam<TCopyWay> {
protected:
  // GetParam is static, so the options can be built in FOperations' member initializer, before any
  // test body runs.
  static TSystemFileOperations::TOptions WayOptions() {
    TSystemFileOperations::TOptions Options;
    Options.UseUnnamedTemporary = GetParam().UseUnnamedTemporary;
    return Options;
  }

  TSystemFileOperations FOperations{WayOptions()};
};

TEST_P(CopyFile, CopiesTheBytesModeAndTimesLeavesNoTemporaryAndReportsProgress) {
  Write("client.fdb", Payload);
  ASSERT_EQ(::chmod(PathOf("client.fdb").c_str(), 0640), 0);
  // The nanoseconds, 5 and 7, check that the copy keeps times to the nanosecond and not just to
  // the second.
  const struct timespec Times[2] = {{1'000'000'000, 5}, {1'200'000'000, 7}};
  ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("client.fdb").c_str(), Times, 0), 0);
  std::vector<std::uint64_t> Copied;

  const TFileResult Result = FOperations.CopyFileNoReplace(
      PathOf("client.fdb"), PathOf("backup.tmp"), [&](std::uint64_t ACopied, std::uint64_t ATotal) {
        EXPECT_EQ(ATotal, Payload.size());
        Copied.push_back(ACopied);
      });

  EXPECT_TRUE(Result.Succeeded()) << Result.Error;
  EXPECT_TRUE(Read("backup.tmp") == Payload);
  EXPECT_TRUE(Read("client.fdb") == Payload);
  // Neither the temporary name nor anything else is left beside the two files.
  EXPECT_THAT(Files(), UnorderedElementsAre("client.fdb", "backup.tmp")) << "no temporary file is left";
  struct stat Info {};
  ASSERT_EQ(::stat(PathOf("backup.tmp").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0640U);
  EXPECT_EQ(Info.st_mtim.tv_sec, Times[1].tv_sec);
  EXPECT_EQ(Info.st_mtim.tv_nsec, Times[1].tv_nsec);
  ASSERT_FALSE(Copied.empty());
  // Progress never goes back, and its last report equals the total.
  EXPECT_TRUE(std::is_sorted(Copied.begin(), Copied.end()));
  EXPECT_EQ(Copied.back(), Payload.size());
}

// A taken name is refused before the copy starts: a backup of a large database would otherwise
// be read in full only to be thrown away. A dangling link takes the name as much as a file does.
TEST_P(CopyFile, RefusesATakenNameBeforeCopyingAnything) {
  Write("client.fdb", Payload);
  struct TTaken {
    const char* What;
    void (*Take)(const std::string& APath);
    std::string (*Read)(const std::string& APath);
  };
  const TTaken Cases[] = {
      {"by a file",
       [](const std::string& APath) { testsupport::WriteFileBytes(APath, "older backup"); },
       [](const std::string& APath) { return testsupport::ReadFileBytes(APath); }},
      {"by a dangling link",
       [](const std::string& APath) { ASSERT_EQ(::symlink("nowhere.fdb", APath.c_str()), 0); },
       [](const std::string& APath) { return fs::read_symlink(testsupport::PathOf(APath)).string(); }},
  };
  for (const TTaken& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string Target = PathOf("backup.tmp");
    Case.Take(Target);
    // Read before the copy and compared after it.
    const std::string Taken = Case.Read(Target);
    int Reports = 0;

    const TFileResult Result =
        FOperations.CopyFileNoReplace(PathOf("client.fdb"), Target, [&](std::uint64_t, std::uint64_t) { ++Reports; });

    EXPECT_FALSE(Result.Done);
    EXPECT_EQ(Result.Error, EEXIST);
    // The progress callback is never called when the name is refused before the copy.
    EXPECT_EQ(Reports, 0) << "no byte is copied";
    EXPECT_EQ(Case.Read(Target), Taken);
    EXPECT_TRUE(Read("client.fdb") == Payload);
    EXPECT_THAT(Files(), UnorderedElementsAre("client.fdb", "backup.tmp"));
    // Clears the name so the next case starts from the same folder.
    ASSERT_EQ(::unlink(Target.c_str()), 0);
  }
}

// A failure in the middle of the copy leaves no partial file, under the target's name or any
// other.
TEST_P(CopyFile, FailureInTheMiddleLeavesNothingBehind) {
  Write("client.fdb", Payload);
  {
    // The file-size limit stops the copy's writes after the first slices.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit OldLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &OldLimit), 0);
    struct rlimit Limit = OldLimit;
    // 3 MiB, below Payload's 5 MiB plus 17 bytes.
    Limit.rlim_cur = 3 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Limit), 0);
    const TFileResult Result = FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), {});
    ::setrlimit(RLIMIT_FSIZE, &OldLimit);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(Result.Done);
    EXPECT_EQ(Result.Error, EFBIG);
    // ElementsAre requires exactly one file: neither backup.tmp nor a temporary name remains.
    EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  }
  {
    int Slices = 0;
    // A throw from the progress callback leaves CopyFileNoReplace through an exception, and
    // cleanup must still happen on that path.
    const auto FailInSecondSlice = [&](std::uint64_t, std::uint64_t) {
      if (++Slices == 2) {
        throw std::runtime_error("stopped in the middle");
      }
    };
    EXPECT_THROW((void)FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), FailInSecondSlice),
                 std::runtime_error);
    EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  }
  // A missing source is reported as ENOENT.
  const TFileResult Missing = FOperations.CopyFileNoReplace(PathOf("missing.fdb"), PathOf("backup.tmp"), {});
  EXPECT_EQ(Missing.Error, ENOENT);
  // Only a nonzero code is checked here, because the unnamed file and the temporary name fail at
  // different calls when the folder is missing.
  const TFileResult NoFolder = FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("no/backup.tmp"), {});
  EXPECT_FALSE(NoFolder.Done);
  EXPECT_NE(NoFolder.Error, 0);
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  EXPECT_TRUE(Read("client.fdb") == Payload);
}

// Each way a copy's bytes can go, taken by refusing the faster ones as a file system without
// them would, and a fault in the middle of each: a way taken gives the exact bytes; a fault
// leaves nothing behind and reports the system's error.
TEST_P(CopyFile, FallsBackWhereAWayIsRefusedAndStopsCleanlyOnAFault) {
  // Makes every call of the failing step fail, including the final flush with metadata.
  constexpr int Every = -1;
  struct TStepCase {
    const char* What;
    std::vector<TCopyStep> Refused;  // answered EOPNOTSUPP, as by a file system that lacks them
    TCopyStep Failing = TCopyStep::Clone;
    int FailingCall = 0;  // that step's N-th call fails with EIO, Every: each of them; 0: none
    TCopyStep Carrier = TCopyStep::Clone;  // the way the bytes went when the copy succeeds
  };
  using enum TCopyStep;
  // Cases that end in a fault leave Carrier at its default, because it is only read when the copy
  // succeeds.
  const TStepCase Cases[] = {
      {"the system's copy where cloning is refused", {Clone}, {}, 0, CopyRange},
      {"through memory where the system's copy is refused too", {Clone, CopyRange}, {}, 0, ReadWrite},
      {"a clone that fails", {}, Clone, 1},
      {"the system's copy failing after some bytes", {Clone}, CopyRange, 2},
      {"a copy through memory failing after some bytes", {Clone, CopyRange}, ReadWrite, 2},
      {"the first flush failing", {Clone}, Flush, 1},
      {"every flush failing, the last one too", {Clone}, Flush, Every},
  };
  // 24 MiB is six slices through the 4 MiB buffer, so a carrier counted only once would mean no
  // slicing.
  const std::string Big = RandomBytes(std::size_t{24} << 20);  // several slices of each way
  Write("client.fdb", Big);
  for (const TStepCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // EOPNOTSUPP is one of the codes that the copy treats as a way not offered, so it moves on to
    // the next way. EIO is a disk error that ends the copy.
    testsupport::TCopySteps Calls([&](TCopyStep AStep, int ACall) {
      if (std::find(Case.Refused.begin(), Case.Refused.end(), AStep) != Case.Refused.end()) {
        return EOPNOTSUPP;
      }
      const bool Fails = AStep == Case.Failing && (Case.FailingCall == Every || ACall == Case.FailingCall);
      return Fails ? EIO : 0;
    });
    // Each case gets its own operations object and counters, built over the suite's way of
    // copying.
    TSystemFileOperations Operations(Calls.Options(WayOptions()));

    const TFileResult Result = Operations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), {});

    // A FailingCall of 0 marks a case that is expected to succeed.
    if (Case.FailingCall == 0) {
      EXPECT_TRUE(Result.Succeeded()) << Result.Error;
      EXPECT_TRUE(Read("backup.tmp") == Big);
      EXPECT_GT(Calls.Count(Case.Carrier), 1) << "the bytes went that way, slice by slice";
      // Removed so the next case can copy to the same name.
      ASSERT_EQ(::unlink(PathOf("backup.tmp").c_str()), 0);
    } else {
      EXPECT_FALSE(Result.Done);
      EXPECT_EQ(Result.Error, EIO);
      // The failing step was reached at least as often as its failing call's number; with Every,
      // at least once.
      EXPECT_GE(Calls.Count(Case.Failing), std::max(Case.FailingCall, 1));
    }
    // Checked after both success and failure, so every case leaves the folder as it found it.
    EXPECT_THAT(Files(), ElementsAre("client.fdb")) << "no copy and no temporary is left";
  }
}

// A copy that the target's volume has no room for fails before its first byte rather than at
// the end of a long wait, with the volume full, perhaps the database's own. One that fits goes.
TEST_P(CopyFile, RefusesACopyTheVolumeHasNoRoomForBeforeWritingAByte) {
  // The test relies on the volume having room for the 3 MiB file but not for Payload.
  const testsupport::TLoopMount Volume({}, 4);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.WhyNot();
  }
  const std::string Backup = Volume.Path() + "/backup.tmp";
  Write("client.fdb", Payload);
  Write("fits.fdb", RandomBytes(std::size_t{3} << 20));
  // Steps answers nothing for the system; it only counts the calls.
  testsupport::TCopySteps Steps;
  TSystemFileOperations Operations(Steps.Options(WayOptions()));
  std::uint64_t Copied = 0;

  const TFileResult Result = Operations.CopyFileNoReplace(
      PathOf("client.fdb"), Backup, [&](std::uint64_t ACopied, std::uint64_t) { Copied = ACopied; });

  EXPECT_FALSE(Result.Done);
  EXPECT_EQ(Result.Error, ENOSPC);
  EXPECT_TRUE(IsNoRoomError(Result.Error));
  // Neither way of writing slices was called: the copy was refused after a clone failed and before
  // the first slice.
  EXPECT_EQ(Steps.Count(TCopyStep::CopyRange) + Steps.Count(TCopyStep::ReadWrite), 0) << "no byte was written";
  EXPECT_EQ(Copied, 0U);
  // The volume is empty: the refused copy left no temporary behind.
  EXPECT_TRUE(fs::is_empty(testsupport::PathOf(Volume.Path())));

  // The same name can be used again because the refused copy left nothing under it.
  const TFileResult Fits = Operations.CopyFileNoReplace(PathOf("fits.fdb"), Backup, {});
  EXPECT_TRUE(Fits.Succeeded()) << Fits.Error;
  EXPECT_TRUE(testsupport::ReadFileBytes(Backup) == Read("fits.fdb"));
}

// The third argument names each instance after TCopyWay's Name, as in Ways/CopyFile.X/UnnamedFile.
INSTANTIATE_TEST_SUITE_P(Ways, CopyFile,
                         ::testing::Values(TCopyWay{"UnnamedFile", true}, TCopyWay{"TemporaryName", false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The default options are used: whichever way of copying they choose, these tests make no copies.
class FileOperations : public testing::TFileTestFolder, public ::testing::Test {
protected:
  TSystemFileOperations FOperations;
};

TEST_F(FileOperations, ReplaceSwapsTheTargetForTheSourceInOneStep) {
  Write("client.fdb", "half updated");
  Write("backup.tmp", "old contents");
  struct stat Backup {};
  ASSERT_EQ(::stat(PathOf("backup.tmp").c_str(), &Backup), 0);
  EXPECT_TRUE(FOperations.ReplaceFile(PathOf("backup.tmp"), PathOf("client.fdb")).Succeeded());
  EXPECT_EQ(Read("client.fdb"), "old contents");
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  struct stat Info {};
  ASSERT_EQ(::stat(PathOf("client.fdb").c_str(), &Info), 0);
  // The same inode proves the file was renamed, not copied.
  EXPECT_EQ(Info.st_ino, Backup.st_ino) << "a rename, not a copy";

  // The source is gone after the first replace, so a second one fails with ENOENT and leaves the
  // target as it was.
  const TFileResult Missing = FOperations.ReplaceFile(PathOf("backup.tmp"), PathOf("client.fdb"));
  EXPECT_FALSE(Missing.Done);
  EXPECT_EQ(Missing.Error, ENOENT);
  EXPECT_EQ(Read("client.fdb"), "old contents");
}

TEST_F(FileOperations, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
  // The second contents are shorter than the first, so a leftover tail would show if the file were
  // rewritten in place.
  EXPECT_TRUE(FOperations.WriteFileReplacing(PathOf("run.record"), "first, and longer").Succeeded());
  EXPECT_TRUE(FOperations.WriteFileReplacing(PathOf("run.record"), "second").Succeeded());
  EXPECT_EQ(Read("run.record"), "second");
  EXPECT_THAT(Files(), ElementsAre("run.record"));
  // The temporary file cannot be created in a missing folder, so the error is ENOENT.
  const TFileResult NoFolder = FOperations.WriteFileReplacing(PathOf("no/run.record"), "x");
  EXPECT_FALSE(NoFolder.Done);
  EXPECT_EQ(NoFolder.Error, ENOENT);
}

TEST_F(FileOperations, DeleteReportsWhetherItActed) {
  Write("a.tmp", "a");
  EXPECT_TRUE(FOperations.DeleteFile(PathOf("a.tmp")).Succeeded());
  const TFileResult Again = FOperations.DeleteFile(PathOf("a.tmp"));
  EXPECT_FALSE(Again.Done);
  EXPECT_EQ(Again.Error, ENOENT);
}

TEST_F(FileOperations, ReadsOnlySmallRegularFiles) {
  Write("run.record", "twelve bytes");
  // The limit includes its own value: 12 bytes are read with a limit of 12 and refused with a
  // limit of 11. A folder is refused too.
  EXPECT_EQ(ReadSmallFile(PathOf("run.record"), 12), "twelve bytes");
  EXPECT_EQ(ReadSmallFile(PathOf("run.record"), 11), std::nullopt);
  EXPECT_EQ(ReadSmallFile(PathOf("missing"), 100), std::nullopt);
  EXPECT_EQ(ReadSmallFile(FFolder.Path().string(), 100), std::nullopt);
}

TEST_F(FileOperations, LockFailsWhileAnotherOpenFileHoldsIt) {
  Write("client.fdb", "database");
  int Error = 0;
  {
    const int Holder = ::open(PathOf("client.fdb").c_str(), O_RDONLY);
    ASSERT_GE(Holder, 0);
    // The lock is held through a descriptor of its own, as another program would hold it.
    ASSERT_EQ(::flock(Holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FOperations.LockExclusive(PathOf("client.fdb"), Error), nullptr);
    // A lock held elsewhere is reported as EWOULDBLOCK, not as a wait.
    EXPECT_EQ(Error, EWOULDBLOCK);
    EXPECT_TRUE(IsHeldByAnother(Error));
    ::close(Holder);
  }
  auto Lock = FOperations.LockExclusive(PathOf("client.fdb"), Error);
  ASSERT_NE(Lock, nullptr);
  EXPECT_EQ(Error, 0);
  const int Other = ::open(PathOf("client.fdb").c_str(), O_RDONLY);
  // Other is a separate open file description, so it competes with the object's lock.
  EXPECT_NE(::flock(Other, LOCK_EX | LOCK_NB), 0) << "the lock is held while the object lives";
  // Resetting the object closes its descriptor, which releases the lock.
  Lock.reset();
  EXPECT_EQ(::flock(Other, LOCK_EX | LOCK_NB), 0);
  ::close(Other);
}

// A second open of the file is another holder to flock, in this process as in any other.
TEST_F(FileOperations, AnAdvisoryLockIsRefusedToAnotherHolderUntilItGoes) {
  Write("client.fdb.update-in-progress", "backup name");
  int Error = 0;
  auto Lock = FOperations.LockAdvisory(PathOf("client.fdb.update-in-progress"), Error);
  ASSERT_NE(Lock, nullptr) << Error;
  EXPECT_EQ(Error, 0);

  // A second lock asked for in the same process is refused, because it uses a new open file
  // description.
  EXPECT_EQ(FOperations.LockAdvisory(PathOf("client.fdb.update-in-progress"), Error), nullptr);
  EXPECT_TRUE(IsHeldByAnother(Error)) << Error;
  const int Other = ::open(PathOf("client.fdb.update-in-progress").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(Other, LOCK_EX | LOCK_NB), 0) << "seen by any program that asks";
  Lock.reset();
  EXPECT_EQ(::flock(Other, LOCK_EX | LOCK_NB), 0) << "released with the object";
  ::close(Other);

  // A missing file is reported as ENOENT, which is not taken for a held lock.
  EXPECT_EQ(FOperations.LockAdvisory(PathOf("missing"), Error), nullptr);
  EXPECT_EQ(Error, ENOENT);
  EXPECT_FALSE(IsHeldByAnother(Error));
}

// Nobody but those who ask for the lock sees it: the held file is read, written, replaced and
// deleted as any other. A file renamed over it takes its name but not its lock.
TEST_F(FileOperations, AnAdvisoryLockKeepsNobodyFromTheFile) {
  const std::string Record = PathOf("client.fdb.update-in-progress");
  Write("client.fdb.update-in-progress", "backup name");
  int Error = 0;
  {
    const auto Lock = FOperations.LockAdvisory(Record, Error);
    ASSERT_NE(Lock, nullptr) << Error;
    EXPECT_EQ(ReadSmallFile(Record, 100), "backup name");
    const int Writer = ::open(Record.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Writer, 0);
    // Writing through another descriptor succeeds while the lock is held.
    EXPECT_EQ(::pwrite(Writer, "B", 1, 0), 1);
    ::close(Writer);
    EXPECT_EQ(Read("client.fdb.update-in-progress"), "Backup name");
    Write("new.record", "another backup");
    // The rename puts a new file under the held name; the lock stays with the old file, which no
    // name now reaches.
    ASSERT_EQ(::rename(PathOf("new.record").c_str(), Record.c_str()), 0) << std::strerror(errno);
    EXPECT_EQ(Read("client.fdb.update-in-progress"), "another backup");
    // The lock returned here is a temporary and is released at the end of this statement.
    EXPECT_NE(FOperations.LockAdvisory(Record, Error), nullptr) << "the file in its place is not held";
  }
  const auto Lock = FOperations.LockAdvisory(Record, Error);
  ASSERT_NE(Lock, nullptr) << Error;
  // A held file can be deleted like any other.
  EXPECT_EQ(::unlink(Record.c_str()), 0) << std::strerror(errno);
  EXPECT_THAT(Files(), ElementsAre());
}

// A named pipe chosen by mistake, or a folder, is refused at once with one code, never waited on
// or read: opening a FIFO for reading waits for a writer.
TEST_F(FileOperations, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
  // The FIFO takes the database's own name, as if it had been chosen by mistake.
  const std::string Fifo = PathOf("client.fdb");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
  fs::create_directory(testsupport::PathOf(PathOf("folder.fdb")));
  for (const std::string Name : {"client.fdb", "folder.fdb"}) {
    SCOPED_TRACE(Name);
    const std::string Path = PathOf(Name);
    // WithoutWaitingOn gives no value when the calls waited on the FIFO, which the assertion below
    // reports.
    const auto Codes = testing::WithoutWaitingOn(Fifo, [&] {
      int Exclusive = 0;
      int Advisory = 0;
      const bool Locked = FOperations.LockExclusive(Path, Exclusive) != nullptr ||
                          FOperations.LockAdvisory(Path, Advisory) != nullptr;
      const TFileResult Copy = FOperations.CopyFileNoReplace(Path, PathOf("backup.tmp"), {});
      const bool ReadSmall = ReadSmallFile(Path, 100).has_value();
      // Flags and codes are packed into one vector of int so one matcher can check them all.
      return std::vector<int>{Locked, Exclusive, Advisory, Copy.Done, Copy.Error, ReadSmall};
    });
    ASSERT_TRUE(Codes) << "it waited on the FIFO";
    // Every refusal gives ENODEV, for the pipe and for the folder alike.
    EXPECT_THAT(*Codes, ElementsAre(false, ENODEV, ENODEV, false, ENODEV, false));
  }
  EXPECT_THAT(Files(), UnorderedElementsAre("client.fdb", "folder.fdb")) << "no copy was begun";
}

TEST(SplitPath, CutsAtTheLastSeparator) {
  // Folder keeps its last separator. A bare name has an empty Folder, and a file at the root has
  // "/".
  EXPECT_EQ(SplitPath("/data/base/client.fdb").Folder, "/data/base/");
  EXPECT_EQ(SplitPath("/data/base/client.fdb").FileName, "client.fdb");
  EXPECT_EQ(SplitPath("client.fdb").Folder, "");
  EXPECT_EQ(SplitPath("/client.fdb").Folder, "/");
}

}  // namespace
}  // namespace platform
