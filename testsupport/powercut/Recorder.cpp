// A library preloaded into a program under test (LD_PRELOAD) that records every change the
// program, the database engine inside it included, makes to the files of one folder: data
// written, sizes, modes, names made, changed and removed, and which of them a flush put on disk.
// The power-cut model replays the records. Each call does what it always does; the record is
// written after it returned, so that a change counts as on disk only once a flush that began
// after it has ended.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/powercut/RecordFormat.h"

// The fortified variants a program built with _FORTIFY_SOURCE calls instead of open and openat.
extern "C" {
// These fortified variants take no mode argument, so their definitions below hand Opened only the
// path and the flags.
int __open_2(const char* APath, int AFlags);
int __open64_2(const char* APath, int AFlags);
int __openat_2(int ADirectory, const char* APath, int AFlags);
int __openat64_2(int ADirectory, const char* APath, int AFlags);
}

namespace {

using namespace testsupport::powercut;

// The next definition of a function after this library's: the C library's own.
template <typename TFunction>
TFunction* Next(const char* AName) {
  // RTLD_NEXT looks the name up in the objects loaded after this one. With this library preloaded,
  // that yields the C library's definition instead of the interposed one here.
  return reinterpret_cast<TFunction*>(::dlsym(RTLD_NEXT, AName));
}
// The static local makes each wrapper call dlsym once, with thread-safe initialisation. decltype
// of the global declaration gives Real the exact C library signature, so every forwarded call is
// type-checked.
#define NEXT(function) static auto* const Real = Next<decltype(::function)>(#function)

// The recorder's own log writes go through here. This keeps them out of the interposed write,
// which would otherwise inspect the log's descriptor while FMutex is held.
ssize_t RealWrite(int AFile, const void* AData, size_t ASize) {
  NEXT(write);
  return Real(AFile, AData, ASize);
}

std::string ReadLink(const std::string& APath) {
  std::string Target(4096, '\0');
  // readlink does not add a terminator and returns -1 on failure. The string is therefore cut to
  // the returned length, and a failure leaves it empty. A target longer than 4096 bytes comes back
  // cut at 4096.
  const ssize_t Length = ::readlink(APath.c_str(), Target.data(), Target.size());
  Target.resize(Length > 0 ? static_cast<std::size_t>(Length) : 0);
  return Target;
}

// The kernel's link for a descriptor holds the path it resolves to now. For an unlinked or
// O_TMPFILE file, " (deleted)" follows, which still starts with the folder and a slash.
std::string PathOfDescriptor(int AFile) { return ReadLink("/proc/self/fd/" + std::to_string(AFile)); }

// What a descriptor is to the recorder.
struct TTarget {
  // Other covers all that the recorder ignores: paths outside the folder, sub-folders and anything
  // that is not a regular file.
  enum { Other, File, Folder } What = Other;
  std::uint64_t Inode = 0;
};

class TRecorder {
public:
  // The recorder of this process; none when the program runs without one.
  static TRecorder* Get() {
    // Create runs once, at the first interposed call, whichever that is. A null result is kept
    // too, so a run without the variables pays only this check afterwards.
    static TRecorder* const Instance = Create();
    return Instance;
  }

  [[nodiscard]] TTarget TargetOf(int AFile) const {
    const std::string Path = PathOfDescriptor(AFile);
    // An exact match is the folder itself, as when the program flushes a descriptor of the folder.
    // Inode stays 0 for it.
    if (Path == FFolder) {
      return {TTarget::Folder, 0};
    }
    struct stat Info {};
    // Any regular file whose path begins with the folder and a slash counts. Unlike NameOf, this
    // includes files in sub-folders.
    if (!Path.starts_with(FFolder + "/") || ::fstat(AFile, &Info) != 0 || !S_ISREG(Info.st_mode)) {
      return {};
    }
    return {TTarget::File, Info.st_ino};
  }

  // The name in the folder that APath (relative to ADirectory) is; none when it is elsewhere.
  [[nodiscard]] std::optional<std::string> NameOf(int ADirectory, const char* APath) const {
    if (APath == nullptr) {
      return std::nullopt;
    }
    std::string Full = APath;
    // A relative path is joined to the working folder or to the path of ADirectory. For example,
    // working folder "/tmp/db" and "data/x" give "/tmp/db/data/x".
    if (!Full.starts_with('/')) {
      std::string Base;
      if (ADirectory == AT_FDCWD) {
        char Current[4096];
        Base = ::getcwd(Current, sizeof Current) != nullptr ? Current : "";
      } else {
        Base = PathOfDescriptor(ADirectory);
      }
      Full = Base + "/" + Full;
    }
    const std::size_t Slash = Full.rfind('/');
    std::string Parent = Full.substr(0, Slash);
    char Resolved[PATH_MAX];
    // Only the parent is resolved, never the last part. A name that does not exist yet, as before
    // O_CREAT, or one just unlinked still works, and a symbolic link is not followed. For example,
    // "/tmp/w/../w/f" has the parent "/tmp/w/../w", which resolves to "/tmp/w". "/f" leaves the
    // parent empty, which means the root.
    if (::realpath(Parent.empty() ? "/" : Parent.c_str(), Resolved) == nullptr || FFolder != Resolved) {
      return std::nullopt;
    }
    std::string Name = Full.substr(Slash + 1);
    // A path ending in a slash gives an empty name. "." and ".." stand for the folder or its
    // parent, not a file in it.
    if (Name.empty() || Name == "." || Name == "..") {
      return std::nullopt;
    }
    return Name;
  }

  [[nodiscard]] std::uint64_t InodeOfName(const std::string& AName) const {
    struct stat Info {};
    // lstat gives a symbolic link's own inode, not its target's. The result 0 means no such name,
    // which Opened reads as "did not exist".
    return ::lstat((FFolder + "/" + AName).c_str(), &Info) == 0 ? Info.st_ino : 0;
  }

  void Add(TRecordHeader AHeader, std::string_view AName = {}, std::string_view AData = {}) {
    // Both sizes are taken from the views themselves, so the header always matches the bytes that
    // follow it: header, then name, then data.
    AHeader.NameSize = static_cast<std::uint32_t>(AName.size());
    AHeader.Size = AData.size();
    // One lock around all three appends keeps a record's parts together when threads race. It also
    // ties each record's number to FRecords. For example, three Initial records are numbers 0, 1
    // and 2, and a flush that starts after them gets Since 3.
    const std::lock_guard Lock(FMutex);
    Append({reinterpret_cast<const char*>(&AHeader), sizeof AHeader});
    Append(AName);
    Append(AData);
    ++FRecords;
  }

  // The number of records so far: a flush that begins now covers exactly these.
  [[nodiscard]] std::uint64_t Records() {
    const std::lock_guard Lock(FMutex);
    return FRecords;
  }

  // Whether to skip this flush, as the test asked.
  [[nodiscard]] bool DropsFlush(bool AFolder) {
    const std::lock_guard Lock(FMutex);
    // Counting starts at 1 and covers every flush that reaches here. A count is never 0 after the
    // increment, so a zero request, as when the variable is unset or its number does not parse,
    // drops nothing. With "fsync:2", the second fsync of a watched file is the one skipped.
    const int Count = AFolder ? ++FFolderFlushes : ++FFileFlushes;
    return Count == (AFolder ? FDropFolderFlush : FDropFileFlush);
  }

private:
  // Only Create builds a recorder, after checking that both variables are set.
  TRecorder(std::string AFolder, int ALog) : FFolder(std::move(AFolder)), FLog(ALog) {}

  static TRecorder* Create() {
    const char* Folder = std::getenv(SFolderVariable);
    const char* LogPath = std::getenv(SLogVariable);
    char Resolved[PATH_MAX];
    // The resolved path is kept so that TargetOf and NameOf can compare canonical paths. A folder
    // that does not exist leaves the process unrecorded.
    if (Folder == nullptr || LogPath == nullptr || ::realpath(Folder, Resolved) == nullptr) {
      return nullptr;
    }
    // This must be the real open. The interposed open would call Get again while Instance is still
    // being initialised.
    NEXT(open);
    // O_TRUNC starts each run with an empty log. O_APPEND keeps every write at its end.
    const int Log = Real(LogPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (Log < 0) {
      return nullptr;
    }
    // Lives as long as the process: calls may come from the engine's threads until its very end.
    auto* Recorder = new TRecorder(Resolved, Log);  // NOLINT(cppcoreguidelines-owning-memory)
    // Both steps run before Create returns, so the Initial records are numbered before any record
    // of the program's own changes.
    Recorder->ReadDropRequest();
    Recorder->RecordInitialFiles();
    return Recorder;
  }

  void ReadDropRequest() {
    const char* Request = std::getenv(SDropFlushVariable);
    if (Request == nullptr) {
      return;
    }
    const std::string_view Text = Request;
    if (Text.starts_with("fsync:")) {
      // The 6 skips "fsync:", and the 7 on the next branch skips "folder:". For example, "fsync:3"
      // sets 3.
      FDropFileFlush = std::atoi(Request + 6);
    } else if (Text.starts_with("folder:")) {
      FDropFolderFlush = std::atoi(Request + 7);
    }
  }

  void RecordInitialFiles() {
    DIR* Folder = ::opendir(FFolder.c_str());
    if (Folder == nullptr) {
      return;
    }
    while (const dirent* Entry = ::readdir(Folder)) {
      struct stat Info {};
      const std::string Name = Entry->d_name;
      // lstat skips symbolic links, and S_ISREG skips sub-folders, "." and "..". The 07777 mask
      // keeps the permission, setuid, setgid and sticky bits without the file type.
      if (::lstat((FFolder + "/" + Name).c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
        Add({.Kind = TRecordKind::Initial, .File = Info.st_ino, .Value = Info.st_mode & 07777u}, Name);
      }
    }
    ::closedir(Folder);
  }

  void Append(std::string_view ABytes) {
    while (!ABytes.empty()) {
      // A partial write is continued from where it stopped, and EINTR is retried. Any other
      // failure, or a write of nothing, ends the process.
      const ssize_t Written = RealWrite(FLog, ABytes.data(), ABytes.size());
      if (Written < 0 && errno == EINTR) {
        continue;
      }
      if (Written <= 0) {
        std::abort();  // a record lost would make every later conclusion wrong
      }
      ABytes.remove_prefix(static_cast<std::size_t>(Written));
    }
  }

  const std::string FFolder;
  const int FLog;
  std::mutex FMutex;
  // The count of records appended so far, which is what Since in a flush record refers to.
  std::uint64_t FRecords = 0;
  // Counts of the file flushes with metadata and the folder flushes that DropsFlush has seen,
  // compared with the two requested numbers below.
  int FFileFlushes = 0;
  int FFolderFlushes = 0;
  int FDropFileFlush = 0;
  int FDropFolderFlush = 0;
};

// Errors of the real call reach the program unchanged: the recording in between keeps errno.
class TKeepErrno {
public:
  // errno is captured after the real call has returned. The recording steps that follow (fstat,
  // readlink, lseek, the log write) may change it, and the destructor puts the call's value back.
  TKeepErrno() : FSaved(errno) {}
  ~TKeepErrno() { errno = FSaved; }
  TKeepErrno(const TKeepErrno&) = delete;
  TKeepErrno& operator=(const TKeepErrno&) = delete;

private:
  int FSaved;
};

void RecordUnsupported(const char* AWhat) {
  if (TRecorder* Recorder = TRecorder::Get()) {
    // The fixed prefix lets the model tell these marks from those the program writes through
    // dbupdate_record_mark.
    Recorder->Add({.Kind = TRecordKind::Mark}, std::string("!unsupported: ") + AWhat);
  }
}

// On Linux, O_SYNC includes the O_DSYNC bit, so descriptors opened either way count as durable.
bool SynchronousWrites(int AFile) { return (::fcntl(AFile, F_GETFL) & O_DSYNC) != 0; }

void RecordWrite(int AFile, std::uint64_t AOffset, std::string_view AData) {
  TRecorder* Recorder = TRecorder::Get();
  // An empty write changes nothing, so it is not recorded.
  if (Recorder == nullptr || AData.empty()) {
    return;
  }
  const TKeepErrno Keep;
  const TTarget Target = Recorder->TargetOf(AFile);
  if (Target.What == TTarget::File) {
    Recorder->Add({.Kind = TRecordKind::Write, .File = Target.Inode, .Offset = AOffset,
                   .Durable = SynchronousWrites(AFile) ? 1u : 0u}, {}, AData);
  }
}

// A write at the descriptor's position, which it has already moved past the bytes.
void RecordWriteBeforePosition(int AFile, std::string_view AData) {
  const TKeepErrno Keep;
  // After the write, the position has moved past the bytes, so the start is the position minus
  // their count. For example, position 120 after 20 bytes gives offset 100. Descriptors that
  // cannot seek, such as pipes, fail here and are not recorded.
  const off_t End = ::lseek(AFile, 0, SEEK_CUR);
  if (End >= 0) {
    RecordWrite(AFile, static_cast<std::uint64_t>(End) - AData.size(), AData);
  }
}

// The bytes a call put into a file without handing them over: read back from the file, through a
// descriptor of its own when the program's is open for writing only.
void RecordWrittenRange(int AFile, std::uint64_t AOffset, std::uint64_t ASize) {
  const TKeepErrno Keep;
  std::string Data(ASize, '\0');
  // A short read counts as failure, so only a complete range is recorded.
  const auto ReadFrom = [&](int AReadable) {
    return ::pread(AReadable, Data.data(), Data.size(), static_cast<off_t>(AOffset)) == static_cast<ssize_t>(ASize);
  };
  // pread needs read access. A write-only descriptor is read through a fresh read-only open of the
  // same file, made with the real open so the reopening itself goes unrecorded.
  bool Read = (::fcntl(AFile, F_GETFL) & O_ACCMODE) != O_WRONLY && ReadFrom(AFile);
  if (!Read) {
    NEXT(open);
    const int Readable = Real(("/proc/self/fd/" + std::to_string(AFile)).c_str(), O_RDONLY | O_CLOEXEC);
    Read = Readable >= 0 && ReadFrom(Readable);
    if (Readable >= 0) {
      ::close(Readable);
    }
  }
  if (Read) {
    RecordWrite(AFile, AOffset, Data);
  } else {
    RecordUnsupported("bytes written by the system that cannot be read back");
  }
}

std::string Gathered(const struct iovec* AParts, int ACount, std::size_t ASize) {
  std::string Data;
  // A short vector write writes a prefix of the parts joined in order, so only that many bytes are
  // taken. For example, parts of 4 and 6 bytes with 7 written give all 4 of the first and 3 of the
  // second.
  for (int Index = 0; Index < ACount && Data.size() < ASize; ++Index) {
    const std::size_t Take = std::min(AParts[Index].iov_len, ASize - Data.size());
    Data.append(static_cast<const char*>(AParts[Index].iov_base), Take);
  }
  return Data;
}

void RecordFileChange(int AFile, TRecordKind AKind, std::uint64_t AValue) {
  TRecorder* Recorder = TRecorder::Get();
  if (Recorder == nullptr) {
    return;
  }
  const TKeepErrno Keep;
  const TTarget Target = Recorder->TargetOf(AFile);
  if (Target.What == TTarget::File) {
    Recorder->Add({.Kind = AKind, .File = Target.Inode, .Value = AValue});
  }
}

void RecordSize(int AFile) {
  struct stat Info {};
  if (::fstat(AFile, &Info) == 0) {
    // The size is taken after the call, whatever the call did to it.
    RecordFileChange(AFile, TRecordKind::Resize, static_cast<std::uint64_t>(Info.st_size));
  }
}

template <typename TCall>
int Flushed(int AFile, bool AWithMetadata, TCall ACall) {
  TRecorder* Recorder = TRecorder::Get();
  if (Recorder == nullptr) {
    return ACall();
  }
  const TTarget Target = Recorder->TargetOf(AFile);
  // Descriptors the recorder ignores are neither counted nor dropped.
  if (Target.What == TTarget::Other) {
    return ACall();
  }
  const bool Folder = Target.What == TTarget::Folder;
  // Only a fsync of a file or a flush of the folder is counted. A fdatasync is never dropped. A
  // dropped flush returns success without the real call and leaves no record.
  if ((Folder || AWithMetadata) && Recorder->DropsFlush(Folder)) {
    return 0;
  }
  // Since is taken before the real call begins. Records whose calls returned earlier are covered,
  // while those added by other threads during the flush get higher numbers and are not.
  const std::uint64_t Since = Recorder->Records();
  const int Result = ACall();
  // A failed flush adds no record.
  if (Result == 0) {
    const TKeepErrno Keep;
    Recorder->Add({.Kind = Folder ? TRecordKind::FolderFlush : TRecordKind::Flush, .File = Target.Inode,
                   .Value = AWithMetadata ? 1u : 0u, .Since = Since});
  }
  return Result;
}

// After a new file came to be through AFile, named AName (none for an unnamed file).
void RecordCreated(int AFile, const std::optional<std::string>& AName) {
  TRecorder* Recorder = TRecorder::Get();
  struct stat Info {};
  if (Recorder == nullptr || ::fstat(AFile, &Info) != 0) {
    return;
  }
  // Create comes before Name, matching the format's rule that a new file is nameless until a Name
  // record. A file without a name later gets its Name through Linked.
  Recorder->Add({.Kind = TRecordKind::Create, .File = Info.st_ino, .Value = Info.st_mode & 07777u});
  if (AName) {
    Recorder->Add({.Kind = TRecordKind::Name, .File = Info.st_ino}, *AName);
  }
}

template <typename TCall>
int Opened(int ADirectory, const char* APath, int AFlags, TCall ACall) {
  TRecorder* Recorder = TRecorder::Get();
  if (Recorder == nullptr) {
    return ACall();
  }
  const auto Name = Recorder->NameOf(ADirectory, APath);
  // This must be checked before the call, since after O_CREAT the name always exists.
  const bool Existed = Name && Recorder->InodeOfName(*Name) != 0;
  const int File = ACall();
  if (File < 0) {
    return File;
  }
  const TKeepErrno Keep;
  // The mask is compared whole because O_TMPFILE on Linux includes the O_DIRECTORY bit, so a plain
  // O_DIRECTORY open does not match. The path given is the folder, which NameOf rejects, so
  // TargetOf of the new descriptor decides.
  if ((AFlags & O_TMPFILE) == O_TMPFILE) {
    if (Recorder->TargetOf(File).What == TTarget::File) {
      RecordCreated(File, std::nullopt);
    }
  } else if (Name && (AFlags & O_CREAT) != 0 && !Existed) {
    RecordCreated(File, Name);
  } else if (Name && (AFlags & O_TRUNC) != 0 && (AFlags & O_ACCMODE) != O_RDONLY) {
    RecordFileChange(File, TRecordKind::Resize, 0);
  }
  return File;
}

mode_t ModeArgument(int AFlags, va_list AArguments) {
  // The mode is read only when the flags say a third argument was passed; otherwise 0 is handed
  // on.
  return (AFlags & O_CREAT) != 0 || (AFlags & O_TMPFILE) == O_TMPFILE ? va_arg(AArguments, mode_t) : 0;
}

// After a name change from AFrom to ATo (either may be none): what the folder saw of it.
void RecordNameChange(const std::optional<std::string>& AFrom, const std::optional<std::string>& ATo) {
  TRecorder* Recorder = TRecorder::Get();
  if (Recorder == nullptr) {
    return;
  }
  // Both names in the folder make a Rename. Only the target means a file moved in from elsewhere,
  // recorded as Name with its inode found now. Only the source means it moved out, recorded as
  // Unlink. Neither records nothing.
  if (AFrom && ATo) {
    Recorder->Add({.Kind = TRecordKind::Rename}, *AFrom + std::string(1, '\0') + *ATo);
  } else if (ATo) {
    Recorder->Add({.Kind = TRecordKind::Name, .File = Recorder->InodeOfName(*ATo)}, *ATo);
  } else if (AFrom) {
    Recorder->Add({.Kind = TRecordKind::Unlink}, *AFrom);
  }
}

std::optional<std::string> WatchedName(int ADirectory, const char* APath) {
  TRecorder* Recorder = TRecorder::Get();
  return Recorder != nullptr ? Recorder->NameOf(ADirectory, APath) : std::nullopt;
}

// Both names are resolved after the call. NameOf resolves only the parent folders, which renaming
// a file leaves where they were.
int Renamed(int AFromDirectory, const char* AFrom, int AToDirectory, const char* ATo, int AResult) {
  if (AResult == 0) {
    const TKeepErrno Keep;
    RecordNameChange(WatchedName(AFromDirectory, AFrom), WatchedName(AToDirectory, ATo));
  }
  return AResult;
}

// Only the new name matters, since the source name stays. This is also how a file made with
// O_TMPFILE gets its first name.
int Linked(int AToDirectory, const char* ATo, int AResult) {
  if (AResult == 0) {
    const TKeepErrno Keep;
    RecordNameChange(std::nullopt, WatchedName(AToDirectory, ATo));
  }
  return AResult;
}

// The name is resolved before the call: afterwards it is gone.
template <typename TCall>
int Unlinked(int ADirectory, const char* APath, TCall ACall) {
  const auto Name = WatchedName(ADirectory, APath);
  const int Result = ACall();
  if (Result == 0) {
    const TKeepErrno Keep;
    RecordNameChange(Name, std::nullopt);
  }
  return Result;
}

// By now mkstemp has filled in the template with the real name, relative to the working folder. A
// failed call (-1) is handed back unrecorded.
int TemporaryMade(const char* ATemplate, int AFile) {
  if (AFile >= 0) {
    const TKeepErrno Keep;
    if (const auto Name = WatchedName(AT_FDCWD, ATemplate)) {
      RecordCreated(AFile, Name);
    }
  }
  return AFile;
}

ssize_t PositionedWriteDone(int AFile, const void* AData, ssize_t AWritten, std::int64_t AOffset) {
  if (AWritten > 0) {
    // Positioned writes leave the descriptor's position alone, so the offset comes from the
    // argument. Only the bytes actually written are recorded.
    RecordWrite(AFile, static_cast<std::uint64_t>(AOffset),
                {static_cast<const char*>(AData), static_cast<std::size_t>(AWritten)});
  }
  return AWritten;
}

ssize_t VectorWriteDone(int AFile, const struct iovec* AParts, int ACount, ssize_t AWritten, std::int64_t AOffset) {
  if (AWritten > 0) {
    RecordWrite(AFile, static_cast<std::uint64_t>(AOffset), Gathered(AParts, ACount, static_cast<std::size_t>(AWritten)));
  }
  return AWritten;
}

int Truncated(int AFile, std::int64_t ASize, int AResult) {
  if (AResult == 0) {
    // The new size is the one the program asked for; a failed call records nothing.
    RecordFileChange(AFile, TRecordKind::Resize, static_cast<std::uint64_t>(ASize));
  }
  return AResult;
}

int Allocated(int AFile, int AMode, int AResult) {
  if (AResult == 0) {
    // Mode 0, as posix_fallocate passes, and FALLOC_FL_KEEP_SIZE alone leave the bytes as they
    // were. Any other bit changes contents that are not recorded, so it is only marked. The size
    // is recorded either way.
    if ((AMode & ~FALLOC_FL_KEEP_SIZE) != 0) {
      RecordUnsupported("fallocate that changes the contents");
    }
    RecordSize(AFile);
  }
  return AResult;
}

}  // namespace

extern "C" {

// The exported name matches SMarkFunction, so a program finds it with dlsym.
void dbupdate_record_mark(const char* AText) {
  if (TRecorder* Recorder = TRecorder::Get()) {
    Recorder->Add({.Kind = TRecordKind::Mark}, AText);
  }
}

// Opening and making files.

int open(const char* APath, int AFlags, ...) {
  va_list Arguments;
  // The variadic mode is read before the real call and passed on explicitly.
  va_start(Arguments, AFlags);
  const mode_t Mode = ModeArgument(AFlags, Arguments);
  va_end(Arguments);
  NEXT(open);
  return Opened(AT_FDCWD, APath, AFlags, [&] { return Real(APath, AFlags, Mode); });
}

int open64(const char* APath, int AFlags, ...) {
  va_list Arguments;
  va_start(Arguments, AFlags);
  const mode_t Mode = ModeArgument(AFlags, Arguments);
  va_end(Arguments);
  NEXT(open64);
  return Opened(AT_FDCWD, APath, AFlags, [&] { return Real(APath, AFlags, Mode); });
}

int openat(int ADirectory, const char* APath, int AFlags, ...) {
  va_list Arguments;
  va_start(Arguments, AFlags);
  const mode_t Mode = ModeArgument(AFlags, Arguments);
  va_end(Arguments);
  NEXT(openat);
  return Opened(ADirectory, APath, AFlags, [&] { return Real(ADirectory, APath, AFlags, Mode); });
}

int openat64(int ADirectory, const char* APath, int AFlags, ...) {
  va_list Arguments;
  va_start(Arguments, AFlags);
  const mode_t Mode = ModeArgument(AFlags, Arguments);
  va_end(Arguments);
  NEXT(openat64);
  return Opened(ADirectory, APath, AFlags, [&] { return Real(ADirectory, APath, AFlags, Mode); });
}

int __open_2(const char* APath, int AFlags) {
  NEXT(__open_2);
  return Opened(AT_FDCWD, APath, AFlags, [&] { return Real(APath, AFlags); });
}

int __open64_2(const char* APath, int AFlags) {
  NEXT(__open64_2);
  return Opened(AT_FDCWD, APath, AFlags, [&] { return Real(APath, AFlags); });
}

int __openat_2(int ADirectory, const char* APath, int AFlags) {
  NEXT(__openat_2);
  return Opened(ADirectory, APath, AFlags, [&] { return Real(ADirectory, APath, AFlags); });
}

int __openat64_2(int ADirectory, const char* APath, int AFlags) {
  NEXT(__openat64_2);
  return Opened(ADirectory, APath, AFlags, [&] { return Real(ADirectory, APath, AFlags); });
}

int creat(const char* APath, mode_t AMode) {
  NEXT(creat);
  // creat behaves as open with these flags, so Opened is told them.
  return Opened(AT_FDCWD, APath, O_CREAT | O_WRONLY | O_TRUNC, [&] { return Real(APath, AMode); });
}

int creat64(const char* APath, mode_t AMode) {
  NEXT(creat64);
  return Opened(AT_FDCWD, APath, O_CREAT | O_WRONLY | O_TRUNC, [&] { return Real(APath, AMode); });
}

int mkstemp(char* ATemplate) {
  NEXT(mkstemp);
  return TemporaryMade(ATemplate, Real(ATemplate));
}

int mkstemp64(char* ATemplate) {
  NEXT(mkstemp64);
  return TemporaryMade(ATemplate, Real(ATemplate));
}

int mkostemp(char* ATemplate, int AFlags) {
  NEXT(mkostemp);
  return TemporaryMade(ATemplate, Real(ATemplate, AFlags));
}

int mkostemp64(char* ATemplate, int AFlags) {
  NEXT(mkostemp64);
  return TemporaryMade(ATemplate, Real(ATemplate, AFlags));
}

// Writing.

ssize_t write(int AFile, const void* AData, size_t ASize) {
  // Only the bytes actually written are recorded, never the full request.
  const ssize_t Written = RealWrite(AFile, AData, ASize);
  if (Written > 0) {
    RecordWriteBeforePosition(AFile, {static_cast<const char*>(AData), static_cast<std::size_t>(Written)});
  }
  return Written;
}

ssize_t pwrite(int AFile, const void* AData, size_t ASize, off_t AOffset) {
  NEXT(pwrite);
  return PositionedWriteDone(AFile, AData, Real(AFile, AData, ASize, AOffset), AOffset);
}

ssize_t pwrite64(int AFile, const void* AData, size_t ASize, off64_t AOffset) {
  NEXT(pwrite64);
  return PositionedWriteDone(AFile, AData, Real(AFile, AData, ASize, AOffset), AOffset);
}

ssize_t writev(int AFile, const struct iovec* AParts, int ACount) {
  NEXT(writev);
  const ssize_t Written = Real(AFile, AParts, ACount);
  if (Written > 0) {
    // The recorded bytes come from the caller's own buffers, cut to the count written.
    RecordWriteBeforePosition(AFile, Gathered(AParts, ACount, static_cast<std::size_t>(Written)));
  }
  return Written;
}

ssize_t pwritev(int AFile, const struct iovec* AParts, int ACount, off_t AOffset) {
  NEXT(pwritev);
  return VectorWriteDone(AFile, AParts, ACount, Real(AFile, AParts, ACount, AOffset), AOffset);
}

ssize_t pwritev64(int AFile, const struct iovec* AParts, int ACount, off64_t AOffset) {
  NEXT(pwritev64);
  return VectorWriteDone(AFile, AParts, ACount, Real(AFile, AParts, ACount, AOffset), AOffset);
}

ssize_t pwritev2(int AFile, const struct iovec* AParts, int ACount, off_t AOffset, int AFlags) {
  NEXT(pwritev2);
  // An offset of -1 makes pwritev2 write at the descriptor's position. That write is only marked,
  // before the call, and its bytes are not recorded.
  if (AOffset < 0) {
    RecordUnsupported("pwritev2 at the file position");
  }
  const ssize_t Written = Real(AFile, AParts, ACount, AOffset, AFlags);
  return AOffset >= 0 ? VectorWriteDone(AFile, AParts, ACount, Written, AOffset) : Written;
}

ssize_t copy_file_range(int AFrom, off64_t* AFromOffset, int ATo, off64_t* AToOffset, size_t ASize,
                        unsigned int AFlags) {
  NEXT(copy_file_range);
  const ssize_t Copied = Real(AFrom, AFromOffset, ATo, AToOffset, ASize, AFlags);
  if (Copied > 0) {
    const TKeepErrno Keep;
    // When AToOffset is given, the kernel advances it by the count and the position stays put;
    // otherwise the position moves. Either way the range starts at the end minus the count, so an
    // offset of 0 that became 4096 gives 0. The bytes are read back because they never passed
    // through the program.
    const off_t End = AToOffset != nullptr ? *AToOffset : ::lseek(ATo, 0, SEEK_CUR);
    RecordWrittenRange(ATo, static_cast<std::uint64_t>(End - Copied), static_cast<std::uint64_t>(Copied));
  }
  return Copied;
}

int ioctl(int AFile, unsigned long ARequest, ...) {
  va_list Arguments;
  va_start(Arguments, ARequest);
  // A single pointer-sized argument is read and forwarded, whatever the request.
  void* Argument = va_arg(Arguments, void*);
  va_end(Arguments);
  NEXT(ioctl);
  const int Result = Real(AFile, ARequest, Argument);
  // FICLONE makes AFile's contents a copy of another file, so the new size is recorded and then
  // the whole file is read back.
  if (Result == 0 && ARequest == FICLONE) {
    const TKeepErrno Keep;
    struct stat Info {};
    if (::fstat(AFile, &Info) == 0) {
      RecordSize(AFile);
      RecordWrittenRange(AFile, 0, static_cast<std::uint64_t>(Info.st_size));
    }
  } else if (Result == 0 && ARequest == FICLONERANGE) {
    // FICLONERANGE is only marked, and its bytes are not recorded.
    RecordUnsupported("FICLONERANGE");
  }
  return Result;
}

int ftruncate(int AFile, off_t ASize) {
  NEXT(ftruncate);
  return Truncated(AFile, ASize, Real(AFile, ASize));
}

int ftruncate64(int AFile, off64_t ASize) {
  NEXT(ftruncate64);
  return Truncated(AFile, ASize, Real(AFile, ASize));
}

int fallocate(int AFile, int AMode, off_t AOffset, off_t ALength) {
  NEXT(fallocate);
  return Allocated(AFile, AMode, Real(AFile, AMode, AOffset, ALength));
}

int fallocate64(int AFile, int AMode, off64_t AOffset, off64_t ALength) {
  NEXT(fallocate64);
  return Allocated(AFile, AMode, Real(AFile, AMode, AOffset, ALength));
}

int posix_fallocate(int AFile, off_t AOffset, off_t ALength) {
  NEXT(posix_fallocate);
  return Allocated(AFile, 0, Real(AFile, AOffset, ALength));
}

int posix_fallocate64(int AFile, off64_t AOffset, off64_t ALength) {
  NEXT(posix_fallocate64);
  return Allocated(AFile, 0, Real(AFile, AOffset, ALength));
}

int fchmod(int AFile, mode_t AMode) {
  NEXT(fchmod);
  const int Result = Real(AFile, AMode);
  if (Result == 0) {
    // Only the permission bits are kept, as in the Initial and Create records.
    RecordFileChange(AFile, TRecordKind::Mode, AMode & 07777u);
  }
  return Result;
}

int chmod(const char* APath, mode_t AMode) {
  NEXT(chmod);
  const int Result = Real(APath, AMode);
  TRecorder* Recorder = TRecorder::Get();
  if (Result == 0 && Recorder != nullptr) {
    // The name is resolved after the call and its inode looked up by name.
    if (const auto Name = Recorder->NameOf(AT_FDCWD, APath)) {
      const TKeepErrno Keep;
      Recorder->Add({.Kind = TRecordKind::Mode, .File = Recorder->InodeOfName(*Name), .Value = AMode & 07777u});
    }
  }
  return Result;
}

// Flushing.

int fsync(int AFile) {
  NEXT(fsync);
  // With metadata, so this flush counts toward a "fsync:N" request.
  return Flushed(AFile, true, [&] { return Real(AFile); });
}

int fdatasync(int AFile) {
  NEXT(fdatasync);
  return Flushed(AFile, false, [&] { return Real(AFile); });
}

int syncfs(int AFile) {
  // The mark comes before the call. No flush record follows, so nothing counts as on disk through
  // it.
  RecordUnsupported("syncfs");
  NEXT(syncfs);
  return Real(AFile);
}

void sync() {
  RecordUnsupported("sync");
  NEXT(sync);
  Real();
}

// Names.

int rename(const char* AFrom, const char* ATo) {
  NEXT(rename);
  return Renamed(AT_FDCWD, AFrom, AT_FDCWD, ATo, Real(AFrom, ATo));
}

int renameat(int AFromDirectory, const char* AFrom, int AToDirectory, const char* ATo) {
  NEXT(renameat);
  return Renamed(AFromDirectory, AFrom, AToDirectory, ATo, Real(AFromDirectory, AFrom, AToDirectory, ATo));
}

int renameat2(int AFromDirectory, const char* AFrom, int AToDirectory, const char* ATo, unsigned int AFlags) {
  NEXT(renameat2);
  const int Result = Real(AFromDirectory, AFrom, AToDirectory, ATo, AFlags);
  // An exchange swaps two names, which no Rename record expresses, so it is only marked. Any other
  // flag records as a plain rename would.
  if (Result == 0 && (AFlags & RENAME_EXCHANGE) != 0) {
    RecordUnsupported("renameat2 that exchanges");
    return Result;
  }
  return Renamed(AFromDirectory, AFrom, AToDirectory, ATo, Result);
}

int link(const char* AFrom, const char* ATo) {
  NEXT(link);
  return Linked(AT_FDCWD, ATo, Real(AFrom, ATo));
}

int linkat(int AFromDirectory, const char* AFrom, int AToDirectory, const char* ATo, int AFlags) {
  NEXT(linkat);
  return Linked(AToDirectory, ATo, Real(AFromDirectory, AFrom, AToDirectory, ATo, AFlags));
}

int unlink(const char* APath) {
  NEXT(unlink);
  // A name in the folder gets an Unlink record only when the call succeeds.
  return Unlinked(AT_FDCWD, APath, [&] { return Real(APath); });
}

int unlinkat(int ADirectory, const char* APath, int AFlags) {
  NEXT(unlinkat);
  return Unlinked(ADirectory, APath, [&] { return Real(ADirectory, APath, AFlags); });
}

}  // extern "C"
