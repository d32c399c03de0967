#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testsupport/FileBytes.h"
#include "testsupport/ForwardingFileOperations.h"

namespace app::testing {

// A backup copy that stops at its first word of progress, in the middle of the system's own
// copy, until the test lets it go on; it keeps what the backup held the moment the copy was
// over, as a run may delete the backup afterwards.
class TPausedCopy final : public testsupport::TForwardingFileOperations {
public:
  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    const platform::TFileResult Result =
        TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, [&](std::uint64_t ACopied, std::uint64_t ATotal) {
          FPaused = true;
          while (!FGoOn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          AProgress(ACopied, ATotal);
        });
    if (Result.Succeeded()) {
      FBackup = testsupport::ReadFileBytes(ATo);
    }
    return Result;
  }

  // Whether the copy has paused within a minute.
  bool WaitUntilPaused() const {
    for (int Wait = 0; Wait < 60000 && !FPaused; ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return FPaused;
  }
  void GoOn() { FGoOn = true; }
  // The backup's bytes when the copy was over; read once the run has ended.
  [[nodiscard]] const std::string& Backup() const { return FBackup; }

private:
  std::atomic<bool> FPaused = false;
  std::atomic<bool> FGoOn = false;
  std::string FBackup;
};

// Lets a paused copy go on however the test ends, so that the run's thread never waits forever.
class TGoOnAtEnd {
public:
  explicit TGoOnAtEnd(TPausedCopy& ACopy) : FCopy(ACopy) {}
  ~TGoOnAtEnd() { FCopy.GoOn(); }
  TGoOnAtEnd(const TGoOnAtEnd&) = delete;
  TGoOnAtEnd& operator=(const TGoOnAtEnd&) = delete;

private:
  TPausedCopy& FCopy;
};

}  // namespace app::testing
