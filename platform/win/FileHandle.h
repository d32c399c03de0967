#pragma once

// For the Windows sources of platform/: an open handle, and opening a file that must be a
// regular one.

#include "platform/win/WindowsApi.h"

#include <string>
#include <utility>

#include "platform/win/WideText.h"

namespace platform::win {

// An open file handle, closed when it goes out of scope.
class THandle {
public:
  explicit THandle(HANDLE AHandle = INVALID_HANDLE_VALUE) : FHandle(AHandle) {}
  THandle(THandle&& AOther) noexcept : FHandle(std::exchange(AOther.FHandle, INVALID_HANDLE_VALUE)) {}
  THandle& operator=(THandle&& AOther) noexcept {
    if (this != &AOther) {
      Close();
      FHandle = std::exchange(AOther.FHandle, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }
  [[nodiscard]] HANDLE Get() const { return FHandle; }
  [[nodiscard]] bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen()) {
      CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE));
    }
  }

private:
  HANDLE FHandle;
};

// The code with which a path that must name a regular file is refused when it names something
// else (see TFileOperations).
inline constexpr int NotRegularFileError = ERROR_NOT_SUPPORTED;

// APath opened for reading, sharing it as AShare says, if it is a file on a disk; not open
// otherwise, with AError set. A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a
// device (CON, a serial port) or a pipe opens, but a read could wait on it for ever, so it is
// closed again unread.
inline THandle OpenRegularFile(const std::string& APath, DWORD AShare, int& AError) {
  const std::wstring Path = WidenToSystemPath(APath);
  THandle File(CreateFileW(Path.c_str(), GENERIC_READ, AShare, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!File.IsOpen()) {
    AError = static_cast<int>(GetLastError());
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (AError == ERROR_ACCESS_DENIED && Attributes != INVALID_FILE_ATTRIBUTES &&
        (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      AError = NotRegularFileError;
    }
    return THandle();
  }
  if (GetFileType(File.Get()) != FILE_TYPE_DISK) {
    AError = NotRegularFileError;
    return THandle();
  }
  AError = 0;
  return File;
}

}  // namespace platform::win
