#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/FileOperations.h"

namespace testsupport {

// The steps a copy took, heard through the file operations' options (TOptions::OnCopyStep). The
// flushes are heard from a thread of their own, so the count is guarded. AAnswer, when given,
// answers for the system from the step and its number (from 1); without it every step goes on.
class TCopySteps {
public:
  using TAnswer = std::function<int(platform::TCopyStep AStep, int ACall)>;

  explicit TCopySteps(TAnswer AAnswer = {}) : FAnswer(std::move(AAnswer)) {}
  TCopySteps(const TCopySteps&) = delete;
  TCopySteps& operator=(const TCopySteps&) = delete;

  // The file operations' options, with this object listening; it must outlive them.
  [[nodiscard]] platform::TSystemFileOperations::TOptions Options(platform::TSystemFileOperations::TOptions AOptions = {}) {
    AOptions.OnCopyStep = [this](platform::TCopyStep AStep) {
      const std::lock_guard Lock(FMutex);
      const int Call = ++FCounts[AStep];
      return FAnswer ? FAnswer(AStep, Call) : 0;
    };
    return AOptions;
  }
  [[nodiscard]] int Count(platform::TCopyStep AStep) const {
    const std::lock_guard Lock(FMutex);
    const auto Found = FCounts.find(AStep);
    return Found == FCounts.end() ? 0 : Found->second;
  }

private:
  TAnswer FAnswer;
  mutable std::mutex FMutex;
  std::map<platform::TCopyStep, int> FCounts;
};

}  // namespace testsupport
