#pragma once

// For the POSIX sources of platform/: an open file descriptor, opening a regular file for
// reading and writing to one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace platform::posix {

// An open file descriptor, closed when it goes out of scope.
class TFileHandle {
public:
  explicit TFileHandle(int AFd = -1) : FFd(AFd) {}
  TFileHandle(TFileHandle&& AOther) noexcept : FFd(std::exchange(AOther.FFd, -1)) {}
  TFileHandle& operator=(TFileHandle&&) = delete;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (FFd >= 0) {
      ::close(FFd);
    }
  }
  [[nodiscard]] int Get() const { return FFd; }
  [[nodiscard]] bool IsOpen() const { return FFd >= 0; }
  [[nodiscard]] int Release() { return std::exchange(FFd, -1); }

private:
  int FFd;
};

// The code with which a path that must name a regular file is refused when it names something
// else (see TFileOperations).
inline constexpr int NotRegularFileError = ENODEV;

// APath opened for reading if it is a regular file, AInfo its status; not open otherwise, with
// AError set. Opening a FIFO for reading waits for a writer and opening a device may wait for
// the device, unless the open does not wait: it never does here. A regular file reads the same
// either way, but a file system of its own (FUSE) may take the flag at its word, so it is
// cleared again once the file is known to be one.
inline TFileHandle OpenRegularFile(const std::string& APath, struct stat& AInfo, int& AError) {
  TFileHandle File(::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!File.IsOpen() || ::fstat(File.Get(), &AInfo) != 0) {
    AError = errno;
    return TFileHandle();
  }
  if (!S_ISREG(AInfo.st_mode)) {
    AError = NotRegularFileError;
    return TFileHandle();
  }
  const int Flags = ::fcntl(File.Get(), F_GETFL);
  if (Flags < 0 || ::fcntl(File.Get(), F_SETFL, Flags & ~O_NONBLOCK) != 0) {
    AError = errno;
    return TFileHandle();
  }
  AError = 0;
  return File;
}

// Writes all of AContents, going on after an interrupted or partial write: 0, or the errno of the
// write that failed.
inline int WriteAll(int AFile, std::string_view AContents) {
  while (!AContents.empty()) {
    const ssize_t Written = ::write(AFile, AContents.data(), AContents.size());
    if (Written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    AContents.remove_prefix(static_cast<std::size_t>(Written));
  }
  return 0;
}

}  // namespace platform::posix
