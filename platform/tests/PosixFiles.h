#pragma once

// For the POSIX tests of platform/: files that are not regular files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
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

}  // namespace platform::testing
