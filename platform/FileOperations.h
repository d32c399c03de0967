#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

// An exclusive lock on a file, held until the object goes away.
class TFileLock {
public:
  virtual ~TFileLock() = default;
};

// What a file operation did on disk. A rename, link or delete that happened stays done even
// when the flush after it failed, so the caller learns both: Done says which state the folder
// is in now, Error is the system's code of what went wrong (the operation's own when it was not
// done, the flush's when it was), 0 when nothing did.
struct TFileResult {
  bool Done = false;
  int Error = 0;
  // Of a copy: the file system made it a clone, sharing the original's blocks.
  bool Cloned = false;

  [[nodiscard]] bool Succeeded() const { return Done && Error == 0; }
};

// Told after each slice of a copy: the bytes copied so far and the size of the whole file.
using TCopyProgress = std::function<void(std::uint64_t ACopied, std::uint64_t ATotal)>;

// The ways a copy's bytes can go, fastest first, and its flushes.
enum class TCopyStep {
  Clone,      // the file system lets the copy share the original's blocks
  CopyRange,  // a slice copied by the system itself (by the server, on a network share)
  ReadWrite,  // a slice read into memory and written out again
  Flush,      // what was copied, to disk
};

// The file operations of a backup and a restore. Everything goes through this interface so that
// a test can make any one of the calls fail, before or after it acted.
//
// A path that must name a regular file (what is locked, the source of a copy) but names a
// folder, a pipe, a device or a socket is refused with ENODEV (Windows: ERROR_NOT_SUPPORTED),
// without a byte read from it and without waiting for it: a named pipe chosen by mistake would
// otherwise hold the program until something writes to it.
class TFileOperations {
public:
  virtual ~TFileOperations() = default;

  // Takes an exclusive lock without waiting (the lock a database engine holds on a file it has
  // open); AError is the code when another process holds it.
  [[nodiscard]] virtual std::unique_ptr<TFileLock> LockExclusive(const std::string& APath, int& AError) = 0;
  // A lock that only others who ask for it see: the file stays readable, writable, replaceable
  // and deletable by anyone while it is held. A run holds it on its record file so that another
  // process can tell a run going on from one that was interrupted. AError: the code when another
  // process holds it; the file must exist.
  // The lock belongs to the file, not to its name: a file renamed over it is not held (Linux),
  // and Windows renames nothing over a file that is open, so there the held file can be moved
  // away or deleted but not replaced until the lock is released.
  [[nodiscard]] virtual std::unique_ptr<TFileLock> LockAdvisory(const std::string& APath, int& AError) = 0;
  // Copies AFrom to the new file ATo, never replacing a file that bears that name. ATo appears
  // only complete and on disk, with the original's permission bits, modification time, and
  // owner where allowed; until then the bytes go to a file that nobody can see, or that is
  // removed on every failure. AProgress, if given, hears after each slice; the slices are kept
  // short so that it is called often. A copy that the target's volume has no room for is
  // refused before its first byte, with ENOSPC (Windows: ERROR_DISK_FULL), rather than filling
  // the volume, perhaps the database's own, for nothing; a clone, which needs no room, is tried
  // first.
  [[nodiscard]] virtual TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                                      const TCopyProgress& AProgress) = 0;
  // Puts AFrom in the place of ATo in one atomic step: at every moment ATo is either the old
  // file or the new one.
  [[nodiscard]] virtual TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) = 0;
  [[nodiscard]] virtual TFileResult DeleteFile(const std::string& APath) = 0;
  // Puts on disk what any program wrote to APath: the system may otherwise keep it in its cache
  // for a while, as it does with a database engine's writes when the database does not ask for
  // each one to reach the disk. Done once the contents are on disk.
  [[nodiscard]] virtual TFileResult FlushFile(const std::string& APath) = 0;
  // Makes AContents the whole content of APath, replacing it in one atomic step once the new
  // content is on disk.
  [[nodiscard]] virtual TFileResult WriteFileReplacing(const std::string& APath, std::string_view AContents) = 0;

  // ReplaceFile for an ATo that AHold keeps other programs out of: the hold lasts as long as
  // the system lets it and ends with the replace. Windows replaces no file that has a handle
  // open, ours included: there the hold ends just before, and the replace itself fails while
  // another program has the file open.
  [[nodiscard]] TFileResult ReplaceHeldFile(std::unique_ptr<TFileLock> AHold, const std::string& AFrom,
                                            const std::string& ATo);

  // The whole content of a small file, through ReadFileStart; none when it cannot be read (AError
  // says why: ENOENT or ERROR_FILE_NOT_FOUND when it does not exist) or is larger than AMaxSize
  // bytes (AError 0).
  [[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string& APath, std::size_t AMaxSize,
                                                         int& AError);

  // The looks that a run takes before it acts, here as well so that a test can make them fail
  // too; by default the system's (see FileSystem.h).
  [[nodiscard]] virtual TFileFacts InspectFile(const std::string& APath) { return platform::InspectFile(APath); }
  [[nodiscard]] virtual std::optional<std::string> ReadFileStart(const std::string& APath, std::size_t ACount,
                                                                 int& AError) {
    return platform::ReadFileStart(APath, ACount, AError);
  }
  [[nodiscard]] virtual std::optional<std::uint64_t> FreeSpaceOf(const std::string& AFolder) {
    return platform::FreeSpaceOf(AFolder);
  }
  [[nodiscard]] virtual TDriveKind GetDriveKind(const std::string& APath) { return platform::GetDriveKind(APath); }
  [[nodiscard]] virtual std::vector<std::string> FileNamesIn(const std::string& AFolder) {
    return platform::FileNamesIn(AFolder);
  }
  [[nodiscard]] virtual std::optional<std::string> FileOwnerName(const std::string& APath) {
    return platform::FileOwnerName(APath);
  }
  [[nodiscard]] virtual std::optional<TWriteRefusal> FindFileWriteRefusal(const std::string& APath) {
    return platform::FindFileWriteRefusal(APath);
  }
  [[nodiscard]] virtual std::optional<TWriteRefusal> FindFolderWriteRefusal(const std::string& AFolder) {
    return platform::FindFolderWriteRefusal(AFolder);
  }
};

// The real file system, with the calls and the guarantees of the system the program runs on.
class TSystemFileOperations final : public TFileOperations {
public:
  // Without the unnamed temporary file of Linux, as on file systems that lack it: the copy then
  // goes to a hidden temporary name that every failure removes. Windows has no unnamed files
  // and always copies through a temporary name.
  struct TOptions {
    bool UseUnnamedTemporary = true;
    // Heard before each step of a copy: 0 lets it go ahead, any other value stands for the
    // system's error code for that step, which is then not taken. For tests and benchmarks, to
    // learn which way a copy went and to make a step fail; the flushes are heard from a thread
    // of their own.
    std::function<int(TCopyStep AStep)> OnCopyStep;
  };

  TSystemFileOperations() = default;
  explicit TSystemFileOperations(TOptions AOptions) : FOptions(std::move(AOptions)) {}

  [[nodiscard]] std::unique_ptr<TFileLock> LockExclusive(const std::string& APath, int& AError) override;
  [[nodiscard]] std::unique_ptr<TFileLock> LockAdvisory(const std::string& APath, int& AError) override;
  [[nodiscard]] TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                              const TCopyProgress& AProgress) override;
  [[nodiscard]] TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override;
  [[nodiscard]] TFileResult DeleteFile(const std::string& APath) override;
  [[nodiscard]] TFileResult FlushFile(const std::string& APath) override;
  [[nodiscard]] TFileResult WriteFileReplacing(const std::string& APath, std::string_view AContents) override;

private:
  TOptions FOptions;
};

// Whether AError is the code with which LockExclusive or LockAdvisory found the file held by
// another process (EWOULDBLOCK; ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION).
[[nodiscard]] bool IsHeldByAnother(int AError);

// What a file operation's error code tells a person, for the words said after the code.
enum class TFileErrorKind {
  Other,     // no more than its number
  NotFound,  // as IsNotFoundError
  NoAccess,  // EACCES, EPERM; ERROR_ACCESS_DENIED
  NoRoom,    // as IsNoRoomError
  InUse,     // as IsHeldByAnother, and EBUSY, ETXTBSY
};

[[nodiscard]] TFileErrorKind KindOfFileError(int AError);

// Whether AName is a name that this system's file copy or replacing write gives its temporary
// file while it works on a file named ATarget: what a program ended at the wrong instant, or a
// power cut, may leave beside that file.
[[nodiscard]] bool IsTemporaryNameOf(std::string_view AName, std::string_view ATarget);

// The whole content of a small file; none when it does not exist, cannot be read, or is larger
// than AMaxSize bytes.
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string& APath, std::size_t AMaxSize);

// The folder part of a path (up to and including the last separator) and the file name.
struct TPathParts {
  std::string Folder;
  std::string FileName;
};
[[nodiscard]] TPathParts SplitPath(const std::string& APath);

}  // namespace platform
