#include "platform/FileOperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/PacedCopy.h"
#include "platform/posix/FileHandle.h"

namespace platform {
namespace {

using posix::OpenRegularFile;
using posix::TFileHandle;
using posix::WriteAll;

class TPosixFileLock final : public TFileLock {
public:
  explicit TPosixFileLock(int AFd) : FHandle(AFd) {}

private:
  TFileHandle FHandle;  // closing the descriptor releases the lock
};

std::string FolderOf(const std::string& APath) {
  const TPathParts Parts = SplitPath(APath);
  return Parts.Folder.empty() ? std::string(".") : Parts.Folder;
}

// Makes a rename, link or delete in the folder of APath survive a crash.
int SyncFolderOf(const std::string& APath) {
  TFileHandle Folder(::open(FolderOf(APath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Folder.IsOpen()) {
    return errno;
  }
  return ::fsync(Folder.Get()) == 0 ? 0 : errno;
}

// What an operation that changed a name reports: done, and whether its folder is on disk too.
TFileResult DoneAndSynced(const std::string& APath) { return {true, SyncFolderOf(APath)}; }

TFileResult NotDone(int AError) { return {false, AError}; }

// What mkostemp replaces by six letters and digits of its own: the end of every temporary name.
constexpr std::string_view UniqueEnd = ".XXXXXX";

// A hidden temporary name beside a target, removed when the object goes unless kept: no failure
// and no exception leaves it behind.
class TTemporaryName {
public:
  explicit TTemporaryName(const std::string& ATarget) {
    const TPathParts Parts = SplitPath(ATarget);
    std::string Start(1, '.');
    Start += Parts.FileName;
    FPath = Parts.Folder + FileNameFitting(std::move(Start), UniqueEnd);
  }
  TTemporaryName(const TTemporaryName&) = delete;
  TTemporaryName& operator=(const TTemporaryName&) = delete;
  ~TTemporaryName() {
    if (FCreated) {
      ::unlink(FPath.c_str());
    }
  }
  // Creates the file under a unique name.
  [[nodiscard]] TFileHandle Create() {
    TFileHandle File(::mkostemp(FPath.data(), O_CLOEXEC));
    FCreated = File.IsOpen();
    return File;
  }
  [[nodiscard]] const std::string& Path() const { return FPath; }
  // The file was renamed away: its temporary name is gone already.
  void Forget() { FCreated = false; }

private:
  std::string FPath;
  bool FCreated = false;
};

// A clone or an in-kernel copy that this file system, kernel or pair of files does not offer:
// the next way of copying is tried. Any other error is the disk's and ends the copy.
bool Refused(int AError) {
  return AError == EOPNOTSUPP || AError == ENOTTY || AError == EXDEV || AError == EINVAL || AError == ENOSYS ||
         AError == EPERM || AError == ETXTBSY;
}

// The system calls of one copy, from the source's position to the target's, each announced to
// the options' listener first, which may answer for the system.
class TCopyCalls {
public:
  TCopyCalls(int ASource, int ATarget, const std::function<int(TCopyStep)>& AOnStep)
      : FSource(ASource), FTarget(ATarget), FOnStep(AOnStep) {}

  // Makes the target share the source's blocks; 0 or errno.
  [[nodiscard]] int Clone() const {
    if (const int Answer = Announce(TCopyStep::Clone)) {
      return Answer;
    }
    return ::ioctl(FTarget, FICLONE, FSource) == 0 ? 0 : errno;
  }
  // Copies the next ALength bytes at most; the bytes copied (0 at the source's end), or -errno.
  // In the system's own copy while it offers it, then through memory.
  [[nodiscard]] std::int64_t CopySlice(std::uint64_t ALength) {
    while (!FThroughMemory) {
      const std::int64_t Copied = CopyRange(ALength);
      if (Copied >= 0 || !Refused(static_cast<int>(-Copied))) {
        return Copied;
      }
      FThroughMemory = true;
    }
    return ReadWrite(ALength);
  }
  // The target's bytes (and with AMetadata its mode, owner and times) to disk; 0 or errno.
  [[nodiscard]] int Flush(bool AMetadata) const {
    if (const int Answer = Announce(TCopyStep::Flush)) {
      return Answer;
    }
    return (AMetadata ? ::fsync(FTarget) : ::fdatasync(FTarget)) == 0 ? 0 : errno;
  }

private:
  [[nodiscard]] int Announce(TCopyStep AStep) const { return AnswerForStep(FOnStep, AStep); }

  std::int64_t CopyRange(std::uint64_t ALength) const {
    if (const int Answer = Announce(TCopyStep::CopyRange)) {
      return -Answer;
    }
    for (;;) {
      const ssize_t Copied = ::copy_file_range(FSource, nullptr, FTarget, nullptr, static_cast<size_t>(ALength), 0);
      if (Copied >= 0) {
        return Copied;
      }
      if (errno != EINTR) {
        return -errno;
      }
    }
  }

  std::int64_t ReadWrite(std::uint64_t ALength) {
    if (const int Answer = Announce(TCopyStep::ReadWrite)) {
      return -Answer;
    }
    FBuffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(ALength, BufferSize)));
    ssize_t Read = 0;
    do {
      Read = ::read(FSource, FBuffer.data(), FBuffer.size());
    } while (Read < 0 && errno == EINTR);
    if (Read <= 0) {
      return Read < 0 ? -errno : 0;
    }
    if (const int Error = WriteAll(FTarget, {FBuffer.data(), static_cast<std::size_t>(Read)})) {
      return -Error;
    }
    return Read;
  }

  static constexpr std::uint64_t BufferSize = std::uint64_t{4} << 20;
  int FSource;
  int FTarget;
  const std::function<int(TCopyStep)>& FOnStep;
  bool FThroughMemory = false;
  std::string FBuffer;
};

// The copy's bytes: a clone where the file system offers one, else copied slice by slice and
// flushed as it goes. A clone is one call that may take a while on a large file: the listener
// hears in the meantime.
int CopyContents(TCopyCalls& ACalls, int ATarget, const std::string& ATargetFolder, std::uint64_t ASize,
                 const TCopyProgress& AProgress, bool& ACloned) {
  if (ASize > 0) {
    const int Cloned = WaitReportingProgress([&] { return ACalls.Clone(); }, AProgress, 0, ASize);
    if (Cloned == 0) {
      ACloned = true;
      if (AProgress) {
        AProgress(ASize, ASize);
      }
      return 0;
    }
    if (!Refused(Cloned)) {
      return Cloned;
    }
    // A refused clone may have left part of its work: the copy starts from nothing.
    if (::ftruncate(ATarget, 0) != 0) {
      return errno;
    }
    // A clone needs no room, a copy all of it: one that cannot fit is not begun.
    if (const std::optional<std::uint64_t> Free = FreeSpaceOf(ATargetFolder); Free && *Free < ASize) {
      return ENOSPC;
    }
  }
  const TPacedCopySteps Steps{[&](std::uint64_t ALength) { return ACalls.CopySlice(ALength); },
                              [&] { return ACalls.Flush(false); }, EIO};
  return CopyPaced(ASize, Steps, AProgress);
}

void KeepOwnerModeAndTimes(int ATarget, const struct stat& ASource) {
  // Only root may give a file away; an ordinary user's copy simply stays the user's own.
  if (::fchown(ATarget, ASource.st_uid, ASource.st_gid) != 0) {
    (void)::fchown(ATarget, static_cast<uid_t>(-1), ASource.st_gid);
  }
  (void)::fchmod(ATarget, ASource.st_mode & 07777);
  const struct timespec Times[2] = {ASource.st_atim, ASource.st_mtim};
  (void)::futimens(ATarget, Times);
}

// The copy's bytes, owner, mode and times, all on disk.
int FillCopy(int ASource, const struct stat& ASourceInfo, int ATarget, const std::string& ATo,
             const TCopyProgress& AProgress, const std::function<int(TCopyStep)>& AOnStep, bool& ACloned) {
  TCopyCalls Calls(ASource, ATarget, AOnStep);
  const auto Size = static_cast<std::uint64_t>(ASourceInfo.st_size);
  if (const int Error = CopyContents(Calls, ATarget, FolderOf(ATo), Size, AProgress, ACloned)) {
    return Error;
  }
  KeepOwnerModeAndTimes(ATarget, ASourceInfo);
  return WaitReportingProgress([&] { return Calls.Flush(true); }, AProgress, Size, Size);
}

// An unnamed file in ATarget's folder: it vanishes with its descriptor unless linked under a
// name. Not open when the file system does not offer such files (AError is then 0).
TFileHandle CreateUnnamedBeside(const std::string& ATarget, int& AError) {
  TFileHandle File(::open(FolderOf(ATarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  AError = File.IsOpen() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 0 : errno;
  return File;
}

// Gives an unnamed file the name ATo; fails with EEXIST when the name is taken.
int LinkUnnamed(int AFile, const std::string& ATo) {
  const std::string Self = "/proc/self/fd/" + std::to_string(AFile);
  if (::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, ATo.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  const int Error = errno;
  if (Error == ENOENT && ::linkat(AFile, "", AT_FDCWD, ATo.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;  // no /proc, but the right to link by descriptor
  }
  return Error;
}

TFileResult CopyThroughUnnamed(int ASource, const struct stat& ASourceInfo, TFileHandle& ATarget,
                               const std::string& ATo, const TCopyProgress& AProgress,
                               const std::function<int(TCopyStep)>& AOnStep) {
  bool Cloned = false;
  if (const int Error = FillCopy(ASource, ASourceInfo, ATarget.Get(), ATo, AProgress, AOnStep, Cloned)) {
    return NotDone(Error);
  }
  if (const int Error = LinkUnnamed(ATarget.Get(), ATo)) {
    return NotDone(Error);
  }
  TFileResult Result = DoneAndSynced(ATo);
  Result.Cloned = Cloned;
  return Result;
}

TFileResult CopyThroughTemporaryName(int ASource, const struct stat& ASourceInfo, const std::string& ATo,
                                     const TCopyProgress& AProgress, const std::function<int(TCopyStep)>& AOnStep) {
  TTemporaryName Temporary(ATo);
  const TFileHandle Target = Temporary.Create();
  if (!Target.IsOpen()) {
    return NotDone(errno);
  }
  bool Cloned = false;
  if (const int Error = FillCopy(ASource, ASourceInfo, Target.Get(), ATo, AProgress, AOnStep, Cloned)) {
    return NotDone(Error);
  }
  // A hard link never replaces a file; the temporary name goes when Temporary does.
  if (::link(Temporary.Path().c_str(), ATo.c_str()) != 0) {
    return NotDone(errno);
  }
  TFileResult Result = DoneAndSynced(ATo);
  Result.Cloned = Cloned;
  return Result;
}

// flock's lock: the engine's on its database, and ours. It belongs to the open file description,
// so a second open of the same file, in this process too, counts as another holder.
std::unique_ptr<TFileLock> LockWithoutWaiting(const std::string& APath, int& AError) {
  struct stat Info {};
  TFileHandle File = OpenRegularFile(APath, Info, AError);
  if (!File.IsOpen()) {
    return nullptr;
  }
  if (::flock(File.Get(), LOCK_EX | LOCK_NB) != 0) {
    AError = errno;
    return nullptr;
  }
  AError = 0;
  return std::make_unique<TPosixFileLock>(File.Release());
}

}  // namespace

std::unique_ptr<TFileLock> TSystemFileOperations::LockExclusive(const std::string& APath, int& AError) {
  return LockWithoutWaiting(APath, AError);
}

// On Linux a lock never keeps anyone from a file (mandatory locks are gone): the exclusive lock
// and the advisory one are the same.
std::unique_ptr<TFileLock> TSystemFileOperations::LockAdvisory(const std::string& APath, int& AError) {
  return LockWithoutWaiting(APath, AError);
}

bool IsHeldByAnother(int AError) { return AError == EWOULDBLOCK || AError == EAGAIN; }

TFileErrorKind KindOfFileError(int AError) {
  if (IsNotFoundError(AError)) {
    return TFileErrorKind::NotFound;
  }
  if (IsNoRoomError(AError)) {
    return TFileErrorKind::NoRoom;
  }
  if (IsHeldByAnother(AError) || AError == EBUSY || AError == ETXTBSY) {
    return TFileErrorKind::InUse;
  }
  if (AError == EACCES || AError == EPERM) {
    return TFileErrorKind::NoAccess;
  }
  return TFileErrorKind::Other;
}

TFileResult TSystemFileOperations::CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                                    const TCopyProgress& AProgress) {
  struct stat SourceInfo {};
  int SourceError = 0;
  const TFileHandle Source = OpenRegularFile(AFrom, SourceInfo, SourceError);
  if (!Source.IsOpen()) {
    return NotDone(SourceError);
  }
  // The link at the end refuses a taken name too, but only after the whole file was copied.
  struct stat Taken {};
  if (::lstat(ATo.c_str(), &Taken) == 0) {
    return NotDone(EEXIST);
  }
  if (FOptions.UseUnnamedTemporary) {
    int Error = 0;
    TFileHandle Target = CreateUnnamedBeside(ATo, Error);
    if (Target.IsOpen()) {
      return CopyThroughUnnamed(Source.Get(), SourceInfo, Target, ATo, AProgress, FOptions.OnCopyStep);
    }
    if (Error != 0) {
      return NotDone(Error);
    }
  }
  return CopyThroughTemporaryName(Source.Get(), SourceInfo, ATo, AProgress, FOptions.OnCopyStep);
}

TFileResult TFileOperations::ReplaceHeldFile(std::unique_ptr<TFileLock> AHold, const std::string& AFrom,
                                             const std::string& ATo) {
  TFileResult Result = ReplaceFile(AFrom, ATo);
  AHold.reset();
  return Result;
}

TFileResult TSystemFileOperations::ReplaceFile(const std::string& AFrom, const std::string& ATo) {
  if (::rename(AFrom.c_str(), ATo.c_str()) != 0) {
    return NotDone(errno);
  }
  return DoneAndSynced(ATo);
}

TFileResult TSystemFileOperations::DeleteFile(const std::string& APath) {
  if (::unlink(APath.c_str()) != 0) {
    return NotDone(errno);
  }
  return DoneAndSynced(APath);
}

TFileResult TSystemFileOperations::FlushFile(const std::string& APath) {
  // A descriptor open for reading flushes the file as well as one open for writing.
  const TFileHandle File(::open(APath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!File.IsOpen() || ::fsync(File.Get()) != 0) {
    return NotDone(errno);
  }
  return {true, 0};
}

TFileResult TSystemFileOperations::WriteFileReplacing(const std::string& APath, std::string_view AContents) {
  TTemporaryName Temporary(APath);
  const TFileHandle File = Temporary.Create();
  if (!File.IsOpen()) {
    return NotDone(errno);
  }
  if (const int Error = WriteAll(File.Get(), AContents)) {
    return NotDone(Error);
  }
  (void)::fchmod(File.Get(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  if (::fsync(File.Get()) != 0) {
    return NotDone(errno);
  }
  if (::rename(Temporary.Path().c_str(), APath.c_str()) != 0) {
    return NotDone(errno);
  }
  Temporary.Forget();
  return DoneAndSynced(APath);
}

bool IsTemporaryNameOf(std::string_view AName, std::string_view ATarget) {
  if (AName.size() != 1 + ATarget.size() + UniqueEnd.size() || !AName.starts_with('.') ||
      AName.substr(1, ATarget.size()) != ATarget || AName[1 + ATarget.size()] != '.') {
    return false;
  }
  const std::string_view Unique = AName.substr(2 + ATarget.size());
  return std::all_of(Unique.begin(), Unique.end(), [](char AChar) {
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9');
  });
}

}  // namespace platform
