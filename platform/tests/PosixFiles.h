#pragma once

// For the POSIX tests of platform/: files that are not regular files, and a small volume.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>

namespace platform::testing {

// What ACall returns, when it does so without waiting on the FIFO AFifo; none when it waited. A
// call that waits in an open for reading is freed by writers that come and go, as often as it
// takes, so that the test fails instead of hanging (a read without a writer ends at once).
template <typename TCall>
auto WithoutWaitingOn(const std::string& AFifo, TCall ACall) -> std::optional<decltype(ACall())> {
  auto Call = std::async(std::launch::async, std::move(ACall));
  if (Call.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    return Call.get();
  }
  do {
    const int Writer = ::open(AFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Writer >= 0) {
      ::close(Writer);
    }
  } while (Call.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
  return std::nullopt;
}

// A tmpfs of ASize bytes mounted on the new folder AMountPoint, unmounted when the object goes.
// Where it cannot be had (not root, mounts not allowed here), Reason() says why.
class TSmallVolume {
public:
  TSmallVolume(std::string AMountPoint, std::uint64_t ASize) : FMountPoint(std::move(AMountPoint)) {
    if (::geteuid() != 0) {
      FReason = "mounting a file system needs root";
      return;
    }
    const std::string Options = "size=" + std::to_string(ASize);
    if (::mkdir(FMountPoint.c_str(), 0755) != 0 ||
        ::mount("tmpfs", FMountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, Options.c_str()) != 0) {
      FReason = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    FMounted = true;
  }
  ~TSmallVolume() {
    if (FMounted) {
      ::umount2(FMountPoint.c_str(), MNT_DETACH);
    }
  }
  TSmallVolume(const TSmallVolume&) = delete;
  TSmallVolume& operator=(const TSmallVolume&) = delete;

  [[nodiscard]] bool Mounted() const { return FMounted; }
  [[nodiscard]] const std::string& Reason() const { return FReason; }
  [[nodiscard]] std::string File(const std::string& AName) const { return FMountPoint + "/" + AName; }

private:
  std::string FMountPoint;
  std::string FReason;
  bool FMounted = false;
};

}  // namespace platform::testing
