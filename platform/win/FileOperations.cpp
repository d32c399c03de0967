#include "platform/FileOperations.h"

#include "platform/win/WindowsApi.h"

#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PacedCopy.h"
#include "platform/win/FileHandle.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

using win::OpenRegularFile;
using win::THandle;

// The most one read or write of a small file asks for.
constexpr DWORD SliceSize = DWORD{1} << 20;

int LastError() { return static_cast<int>(GetLastError()); }

TFileResult NotDone(int AError) { return {false, AError}; }

class TWindowsFileLock final : public TFileLock {
public:
  explicit TWindowsFileLock(THandle AHandle) : FHandle(std::move(AHandle)) {}

private:
  THandle FHandle;  // closing the handle ends the lock
};

// Where the advisory lock lies: far beyond the end of any file, as a locked range keeps every
// other handle from reading and writing its bytes.
constexpr std::uint64_t AdvisoryLockOffset = std::uint64_t{1} << 62;

// A byte range locked through its own handle, unlocked when the object goes. The system would
// unlock it when the handle closes too, but "when resources allow", not at once.
class TWindowsRangeLock final : public TFileLock {
public:
  TWindowsRangeLock(THandle AHandle, OVERLAPPED ARange) : FHandle(std::move(AHandle)), FRange(ARange) {}
  TWindowsRangeLock(const TWindowsRangeLock&) = delete;
  TWindowsRangeLock& operator=(const TWindowsRangeLock&) = delete;
  ~TWindowsRangeLock() override { UnlockFileEx(FHandle.Get(), 0, 1, 0, &FRange); }

private:
  THandle FHandle;
  OVERLAPPED FRange;
};

// Every temporary name ends in a number of at most UniqueDigits digits and this extension.
constexpr unsigned UniqueDigits = 6;
constexpr unsigned UniqueLimit = 1000000U;  // 10 to the power of UniqueDigits
constexpr std::string_view TemporaryExtension = ".tmp";

// A temporary file beside a target, hidden, that no end of the program leaves behind: the
// system deletes it when its handles close, unless it was moved to the target's name first,
// and the object deletes it on every failure.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const std::string& ATarget) : FTarget(ATarget) {}
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    FSecond.Close();
    FFile.Close();
    if (FCreated) {
      DeleteFileW(FPath.c_str());
    }
  }
  // Creates the file for writing under a name nobody else holds, with ASecondHandle a second
  // handle of it for flushing beside the writes; false with the system's code in GetLastError()
  // when that fails.
  [[nodiscard]] bool Create(bool ASecondHandle = false) {
    static std::atomic<unsigned> Counter{0};
    const TPathParts Parts = SplitPath(FTarget);
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const unsigned Unique = static_cast<unsigned>(GetCurrentProcessId()) * 7919U +
                              static_cast<unsigned>(GetTickCount64()) + Counter.fetch_add(1);
      std::string Start(1, '.');
      Start += Parts.FileName;
      std::string End(1, '.');
      End += std::to_string(Unique % UniqueLimit);
      End += TemporaryExtension;
      FPath = win::WidenToSystemPath(Parts.Folder + FileNameFitting(std::move(Start), End));
      FFile = THandle(CreateFileW(FPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, SharedWithOurselves,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (FFile.IsOpen()) {
        FCreated = true;
        return (!ASecondHandle || OpenSecondHandle()) && SetDeleteWhenClosed(true);
      }
      if (GetLastError() != ERROR_FILE_EXISTS) {
        return false;
      }
    }
    return false;
  }
  [[nodiscard]] HANDLE File() const { return FFile.Get(); }
  [[nodiscard]] HANDLE SecondHandle() const { return FSecond.Get(); }
  // Closes the file and gives it the target's name, shown like any other file; the system's
  // code when that fails.
  [[nodiscard]] int MoveToTarget(DWORD AFlags) {
    FILE_BASIC_INFO Basic{};  // times left as they are
    Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(FFile.Get(), FileBasicInfo, &Basic, sizeof Basic)) {
      return LastError();
    }
    FSecond.Close();
    if (RenameWhileDeletedOnClose()) {
      FCreated = false;
      // Kept from here on; the flush puts the new name on disk, as MOVEFILE_WRITE_THROUGH would.
      const bool Kept = SetDeleteWhenClosed(false) && FlushFileBuffers(FFile.Get());
      const int Error = Kept ? 0 : LastError();
      FFile.Close();
      return Error;
    }
    if (!SetDeleteWhenClosed(false)) {
      return LastError();
    }
    FFile.Close();
    if (!MoveFileExW(FPath.c_str(), win::WidenToSystemPath(FTarget).c_str(), AFlags)) {
      return LastError();
    }
    FCreated = false;
    return 0;
  }

private:
  // Each of our handles lets the others read, write and delete.
  static constexpr DWORD SharedWithOurselves = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  // Gives the open file the target's name while the system would still delete it at its close,
  // when no file bears that name: a program ended before the rename then leaves no temporary
  // file, and one ended after it no record and no backup that it never finished, and nothing of
  // an older file. False, having done nothing, when the name is taken or the system refuses to
  // rename a file it is to delete: the caller then renames the kept file by its name.
  bool RenameWhileDeletedOnClose() {
    const std::wstring Target = win::WidenToSystemPath(FTarget);
    const std::size_t NameBytes = Target.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO ends in the name, of any length: the structure goes at the start of a
    // zeroed buffer long enough for both (aligned as any allocation is).
    std::vector<std::byte> Buffer(sizeof(FILE_RENAME_INFO) + NameBytes);
    auto* const Rename = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    Rename->ReplaceIfExists = FALSE;
    Rename->FileNameLength = static_cast<DWORD>(NameBytes);
    std::memcpy(Rename->FileName, Target.data(), NameBytes);
    return SetFileInformationByHandle(FFile.Get(), FileRenameInfo, Rename, static_cast<DWORD>(Buffer.size())) != FALSE;
  }

  bool OpenSecondHandle() {
    FSecond = THandle(CreateFileW(FPath.c_str(), GENERIC_WRITE, SharedWithOurselves, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return FSecond.IsOpen();
  }
  bool SetDeleteWhenClosed(bool ADelete) {
    // Its one member's name is one that windows.h turns into a macro's.
    FILE_DISPOSITION_INFO Disposition{static_cast<BOOLEAN>(ADelete ? TRUE : FALSE)};
    return SetFileInformationByHandle(FFile.Get(), FileDispositionInfo, &Disposition, sizeof Disposition) != FALSE;
  }

  std::string FTarget;
  std::wstring FPath;
  THandle FFile;
  THandle FSecond;
  bool FCreated = false;
};

int WriteAll(HANDLE AFile, const char* AData, std::size_t ASize) {
  while (ASize > 0) {
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(ASize, SliceSize));
    DWORD Written = 0;
    if (!WriteFile(AFile, AData, Chunk, &Written, nullptr)) {
      return LastError();
    }
    AData += Written;
    ASize -= Written;
  }
  return 0;
}

// Copies the next ALength bytes at most through ABuffer; the bytes copied, or the negative
// system code.
std::int64_t CopySlice(HANDLE ASource, HANDLE ATarget, std::uint64_t ALength, std::string& ABuffer) {
  const DWORD Wanted = static_cast<DWORD>(std::min<std::uint64_t>(ALength, MAXDWORD));
  if (ABuffer.size() < Wanted) {
    ABuffer.resize(Wanted);
  }
  DWORD Read = 0;
  if (!ReadFile(ASource, ABuffer.data(), Wanted, &Read, nullptr)) {
    return -LastError();
  }
  if (const int Error = WriteAll(ATarget, ABuffer.data(), Read)) {
    return -Error;
  }
  return Read;
}

// Block cloning, as the system's documentation names it; the MinGW headers lack these.
constexpr DWORD SupportsBlockRefcounting = 0x08000000;  // FILE_SUPPORTS_BLOCK_REFCOUNTING
constexpr DWORD DuplicateExtentsToFile = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA);
struct TDuplicateExtentsData {  // DUPLICATE_EXTENTS_DATA
  HANDLE FileHandle;
  LARGE_INTEGER SourceFileOffset;
  LARGE_INTEGER TargetFileOffset;
  LARGE_INTEGER ByteCount;
};
// Cloned ranges are whole clusters, and each call takes less than 4 GiB: pieces of 1 GiB, the
// last rounded up to 64 KiB, the largest cluster there is.
constexpr std::uint64_t ClonePiece = std::uint64_t{1} << 30;
constexpr std::uint64_t LargestCluster = std::uint64_t{64} << 10;

int SetLength(HANDLE AFile, std::uint64_t ASize) {
  FILE_END_OF_FILE_INFO End{};
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(ASize);
  return SetFileInformationByHandle(AFile, FileEndOfFileInfo, &End, sizeof End) ? 0 : LastError();
}

// Makes the target share the source's clusters where the volume can (ReFS, Dev Drive);
// ERROR_NOT_SUPPORTED where it cannot.
int CloneFile(HANDLE ASource, HANDLE ATarget, std::uint64_t ASize) {
  DWORD Flags = 0;
  if (!GetVolumeInformationByHandleW(ATarget, nullptr, 0, nullptr, nullptr, &Flags, nullptr, 0)) {
    return LastError();
  }
  if ((Flags & SupportsBlockRefcounting) == 0) {
    return ERROR_NOT_SUPPORTED;
  }
  BY_HANDLE_FILE_INFORMATION Source{};
  DWORD Returned = 0;
  if (!GetFileInformationByHandle(ASource, &Source)) {
    return LastError();
  }
  // A clone of a sparse file goes only into a sparse file.
  if ((Source.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0 &&
      !DeviceIoControl(ATarget, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr)) {
    return LastError();
  }
  if (const int Error = SetLength(ATarget, ASize)) {
    return Error;
  }
  for (std::uint64_t Offset = 0; Offset < ASize; Offset += ClonePiece) {
    const std::uint64_t Rest = std::min(ClonePiece, ASize - Offset);
    TDuplicateExtentsData Range{ASource, {}, {}, {}};
    Range.SourceFileOffset.QuadPart = static_cast<LONGLONG>(Offset);
    Range.TargetFileOffset.QuadPart = static_cast<LONGLONG>(Offset);
    Range.ByteCount.QuadPart = static_cast<LONGLONG>((Rest + LargestCluster - 1) / LargestCluster * LargestCluster);
    if (!DeviceIoControl(ATarget, DuplicateExtentsToFile, &Range, sizeof Range, nullptr, 0, &Returned, nullptr)) {
      return LastError();
    }
  }
  return 0;
}

// AFlushHandle is a second handle of the target: the flush runs beside the copy's writes, and
// Windows would make the two wait for each other on one synchronous handle. A flush through any
// handle writes out all of the file's cached data. A clone comes first where the volume offers
// one; as it cannot be tried on the volumes at hand, any failure of it falls back to the copy.
int CopyContents(HANDLE ASource, HANDLE ATarget, HANDLE AFlushHandle, const std::string& ATargetFolder,
                 std::uint64_t ASize, const TCopyProgress& AProgress, const std::function<int(TCopyStep)>& AOnStep,
                 bool& ACloned) {
  if (ASize > 0) {
    const int Cloned = WaitReportingProgress(
        [&] {
          const int Answer = AnswerForStep(AOnStep, TCopyStep::Clone);
          return Answer != 0 ? Answer : CloneFile(ASource, ATarget, ASize);
        },
        AProgress, 0, ASize);
    if (Cloned == 0) {
      ACloned = true;
      if (AProgress) {
        AProgress(ASize, ASize);
      }
      return 0;
    }
    if (const int Error = SetLength(ATarget, 0)) {
      return Error;
    }
    // A clone needs no room, a copy all of it: one that cannot fit is not begun.
    if (const std::optional<std::uint64_t> Free = FreeSpaceOf(ATargetFolder); Free && *Free < ASize) {
      return ERROR_DISK_FULL;
    }
  }
  std::string Buffer;
  const TPacedCopySteps Steps{
      [&](std::uint64_t ALength) -> std::int64_t {
        const int Answer = AnswerForStep(AOnStep, TCopyStep::ReadWrite);
        return Answer != 0 ? -Answer : CopySlice(ASource, ATarget, ALength, Buffer);
      },
      [&] {
        const int Answer = AnswerForStep(AOnStep, TCopyStep::Flush);
        return Answer != 0 ? Answer : FlushFileBuffers(AFlushHandle) ? 0 : LastError();
      },
      ERROR_HANDLE_EOF};
  return CopyPaced(ASize, Steps, AProgress);
}

}  // namespace

std::unique_ptr<TFileLock> TSystemFileOperations::LockExclusive(const std::string& APath, int& AError) {
  // Sharing with readers only: the open fails with ERROR_SHARING_VIOLATION while anyone has the
  // file open for writing, and nobody can open it for writing while we hold it.
  THandle File = OpenRegularFile(APath, FILE_SHARE_READ, AError);
  if (!File.IsOpen()) {
    return nullptr;
  }
  return std::make_unique<TWindowsFileLock>(std::move(File));
}

std::unique_ptr<TFileLock> TSystemFileOperations::LockAdvisory(const std::string& APath, int& AError) {
  // Shared for everything: only the locked range, which no content reaches, tells of the hold.
  THandle File = OpenRegularFile(APath, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, AError);
  if (!File.IsOpen()) {
    return nullptr;
  }
  OVERLAPPED Range{};
  Range.Offset = static_cast<DWORD>(AdvisoryLockOffset);
  Range.OffsetHigh = static_cast<DWORD>(AdvisoryLockOffset >> 32);
  if (!LockFileEx(File.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &Range)) {
    AError = LastError();
    return nullptr;
  }
  return std::make_unique<TWindowsRangeLock>(std::move(File), Range);
}

bool IsHeldByAnother(int AError) { return AError == ERROR_SHARING_VIOLATION || AError == ERROR_LOCK_VIOLATION; }

TFileErrorKind KindOfFileError(int AError) {
  if (IsNotFoundError(AError)) {
    return TFileErrorKind::NotFound;
  }
  if (IsNoRoomError(AError)) {
    return TFileErrorKind::NoRoom;
  }
  if (IsHeldByAnother(AError)) {
    return TFileErrorKind::InUse;
  }
  if (AError == ERROR_ACCESS_DENIED) {
    return TFileErrorKind::NoAccess;
  }
  return TFileErrorKind::Other;
}

TFileResult TSystemFileOperations::CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                                     const TCopyProgress& AProgress) {
  int SourceError = 0;
  const THandle Source = OpenRegularFile(AFrom, FILE_SHARE_READ | FILE_SHARE_WRITE, SourceError);
  if (!Source.IsOpen()) {
    return NotDone(SourceError);
  }
  LARGE_INTEGER Size{};
  FILETIME Created{}, Accessed{}, Modified{};
  if (!GetFileSizeEx(Source.Get(), &Size) || !GetFileTime(Source.Get(), &Created, &Accessed, &Modified)) {
    return NotDone(LastError());
  }
  // The move at the end refuses a taken name too, but only after the whole file was copied.
  if (GetFileAttributesW(win::WidenToSystemPath(ATo).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return NotDone(ERROR_ALREADY_EXISTS);
  }
  TTemporaryFile Temporary(ATo);
  if (!Temporary.Create(true)) {
    return NotDone(LastError());
  }
  bool Cloned = false;
  if (const int Error = CopyContents(Source.Get(), Temporary.File(), Temporary.SecondHandle(), SplitPath(ATo).Folder,
                                     static_cast<std::uint64_t>(Size.QuadPart), AProgress, FOptions.OnCopyStep,
                                     Cloned)) {
    return NotDone(Error);
  }
  if (!SetFileTime(Temporary.File(), &Created, &Accessed, &Modified)) {
    return NotDone(LastError());
  }
  const auto Total = static_cast<std::uint64_t>(Size.QuadPart);
  const int Flushed = WaitReportingProgress(
      [&] {
        const int Answer = AnswerForStep(FOptions.OnCopyStep, TCopyStep::Flush);
        return Answer != 0 ? Answer : FlushFileBuffers(Temporary.File()) ? 0 : LastError();
      },
      AProgress, Total, Total);
  if (Flushed != 0) {
    return NotDone(Flushed);
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name was taken meanwhile.
  if (const int Error = Temporary.MoveToTarget(MOVEFILE_WRITE_THROUGH)) {
    return NotDone(Error);
  }
  return {true, 0, Cloned};
}

TFileResult TFileOperations::ReplaceHeldFile(std::unique_ptr<TFileLock> AHold, const std::string& AFrom,
                                             const std::string& ATo) {
  AHold.reset();
  return ReplaceFile(AFrom, ATo);
}

TFileResult TSystemFileOperations::ReplaceFile(const std::string& AFrom, const std::string& ATo) {
  if (!MoveFileExW(win::WidenToSystemPath(AFrom).c_str(), win::WidenToSystemPath(ATo).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return NotDone(LastError());
  }
  return {true, 0};
}

TFileResult TSystemFileOperations::DeleteFile(const std::string& APath) {
  if (!DeleteFileW(win::WidenToSystemPath(APath).c_str())) {
    return NotDone(LastError());
  }
  return {true, 0};
}

TFileResult TSystemFileOperations::FlushFile(const std::string& APath) {
  // Windows flushes only through a handle open for writing.
  const THandle File(CreateFileW(win::WidenToSystemPath(APath).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File.IsOpen() || !FlushFileBuffers(File.Get())) {
    return NotDone(LastError());
  }
  return {true, 0};
}

TFileResult TSystemFileOperations::WriteFileReplacing(const std::string& APath, std::string_view AContents) {
  TTemporaryFile Temporary(APath);
  if (!Temporary.Create()) {
    return NotDone(LastError());
  }
  if (const int Error = WriteAll(Temporary.File(), AContents.data(), AContents.size())) {
    return NotDone(Error);
  }
  if (!FlushFileBuffers(Temporary.File())) {
    return NotDone(LastError());
  }
  if (const int Error = Temporary.MoveToTarget(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return NotDone(Error);
  }
  return {true, 0};
}

bool IsTemporaryNameOf(std::string_view AName, std::string_view ATarget) {
  if (!AName.starts_with('.') || !AName.ends_with(TemporaryExtension) ||
      AName.size() < 1 + ATarget.size() + 2 + TemporaryExtension.size() || AName.substr(1, ATarget.size()) != ATarget ||
      AName[1 + ATarget.size()] != '.') {
    return false;
  }
  const std::string_view Digits =
      AName.substr(2 + ATarget.size(), AName.size() - 2 - ATarget.size() - TemporaryExtension.size());
  return Digits.size() <= UniqueDigits &&
         std::all_of(Digits.begin(), Digits.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
}

}  // namespace platform
