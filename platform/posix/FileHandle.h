#pragma once

// For the POSIX sources of platform/: an open file descriptor and writing to one.

#include <unistd.h>

#include <cerrno>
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
