#pragma once

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace app::testing {

// Asks the window's thread something every 20 ms from a thread of its own, as a screen reader
// or the system would, and keeps how long each answer took.
class TWindowProbe {
public:
  using TClock = std::chrono::steady_clock;
  struct TSample {
    TClock::time_point Asked;
    TClock::duration Wait;
  };

  explicit TWindowProbe(QObject* AWindow) : FThread([this, AWindow] { Probe(AWindow); }) {}
  ~TWindowProbe() { Stop(); }
  TWindowProbe(const TWindowProbe&) = delete;
  TWindowProbe& operator=(const TWindowProbe&) = delete;

  // Ends the probing; the longest wait.
  std::chrono::milliseconds Stop() { return Longest(TClock::time_point::min(), TClock::time_point::max()); }

  // The longest wait of a call asked between AFrom and ATo, once the probing has stopped.
  std::chrono::milliseconds Longest(TClock::time_point AFrom, TClock::time_point ATo) {
    FStopping = true;
    if (FThread.joinable()) {
      FThread.join();
    }
    TClock::duration Result{};
    for (const TSample& Sample : FSamples) {
      if (Sample.Asked >= AFrom && Sample.Asked < ATo) {
        Result = std::max(Result, Sample.Wait);
      }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Result);
  }

private:
  void Probe(QObject* AWindow) {
    while (!FStopping) {
      // Shared with the call, which may still be queued when the probing stops.
      auto Answered = std::make_shared<std::atomic<bool>>(false);
      const auto Asked = TClock::now();
      QMetaObject::invokeMethod(AWindow, [Answered] { *Answered = true; }, Qt::QueuedConnection);
      while (!*Answered && !FStopping) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (*Answered) {
        FSamples.push_back({Asked, TClock::now() - Asked});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::atomic<bool> FStopping = false;
  std::vector<TSample> FSamples;  // the probing thread's until it has stopped
  std::thread FThread;            // last: started once everything it uses exists
};

}  // namespace app::testing
