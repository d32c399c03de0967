#pragma once

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ForwardingFileOperations.h"
#ifdef _WIN32
#include "platform/win/WindowsApi.h"
#endif

namespace app::testing {

// The code of an injected fault: a failed input or output, which says no more than its number.
// Windows' codes are not errno's (its 5, EIO's number, is ERROR_ACCESS_DENIED).
#ifdef _WIN32
inline constexpr int InjectedError = ERROR_IO_DEVICE;
#else
inline constexpr int InjectedError = EIO;
#endif

// Whether an injected fault strikes before the operation touches anything, or after it acted
// (as a flush that fails after a rename, link or delete went through).
enum class TFailWhen { Before, After };

// The real file operations, of which the N-th call, or the first call of one operation, fails
// with InjectedError; it remembers which calls came, in order.
class TFailingFileOperations final : public testsupport::TForwardingFileOperations {
public:
  TFailingFileOperations(int AFailingCall, TFailWhen AWhen) : FFailingCall(AFailingCall), FWhen(AWhen) {}
  TFailingFileOperations(std::string AFailingOperation, TFailWhen AWhen)
      : FFailingOperation(std::move(AFailingOperation)), FWhen(AWhen) {}

  std::vector<std::string> Calls;

  std::unique_ptr<platform::TFileLock> LockExclusive(const std::string& APath, int& AError) override {
    const auto Result = Act("LockExclusive", [&] {
      auto Lock = TForwardingFileOperations::LockExclusive(APath, AError);
      FLock = std::move(Lock);
      return platform::TFileResult{FLock != nullptr, AError};
    });
    AError = Result.Error;
    return Result.Error == 0 ? std::move(FLock) : nullptr;
  }
  std::unique_ptr<platform::TFileLock> LockAdvisory(const std::string& APath, int& AError) override {
    const auto Result = Act("LockAdvisory", [&] {
      FLock = TForwardingFileOperations::LockAdvisory(APath, AError);
      return platform::TFileResult{FLock != nullptr, AError};
    });
    AError = Result.Error;
    return Result.Error == 0 ? std::move(FLock) : nullptr;
  }
  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    return Act("CopyFileNoReplace", [&] { return TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, AProgress); });
  }
  platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
    return Act("ReplaceFile", [&] { return TForwardingFileOperations::ReplaceFile(AFrom, ATo); });
  }
  platform::TFileResult DeleteFile(const std::string& APath) override {
    return Act("DeleteFile", [&] { return TForwardingFileOperations::DeleteFile(APath); });
  }
  platform::TFileResult FlushFile(const std::string& APath) override {
    return Act("FlushFile", [&] { return TForwardingFileOperations::FlushFile(APath); });
  }
  platform::TFileResult WriteFileReplacing(const std::string& APath, std::string_view AContents) override {
    return Act("WriteFileReplacing", [&] { return TForwardingFileOperations::WriteFileReplacing(APath, AContents); });
  }

  // A look that fails finds what a system error leaves it: nothing to look at, no bytes, no room,
  // drive, file names or owner that can be told, no refusal of rights that can be told (the
  // system's own refusal then comes when the file is used).
  platform::TFileFacts InspectFile(const std::string& APath) override {
    if (Fails("InspectFile")) {
      platform::TFileFacts Facts;
      Facts.Error = InjectedError;
      return Facts;
    }
    return TForwardingFileOperations::InspectFile(APath);
  }
  std::optional<std::string> ReadFileStart(const std::string& APath, std::size_t ACount, int& AError) override {
    if (Fails("ReadFileStart")) {
      AError = InjectedError;
      return std::nullopt;
    }
    return TForwardingFileOperations::ReadFileStart(APath, ACount, AError);
  }
  std::optional<std::uint64_t> FreeSpaceOf(const std::string& AFolder) override {
    return Fails("FreeSpaceOf") ? std::nullopt : TForwardingFileOperations::FreeSpaceOf(AFolder);
  }
  platform::TDriveKind GetDriveKind(const std::string& APath) override {
    return Fails("GetDriveKind") ? platform::TDriveKind::Unknown : TForwardingFileOperations::GetDriveKind(APath);
  }
  std::vector<std::string> FileNamesIn(const std::string& AFolder) override {
    return Fails("FileNamesIn") ? std::vector<std::string>() : TForwardingFileOperations::FileNamesIn(AFolder);
  }
  std::optional<std::string> FileOwnerName(const std::string& APath) override {
    return Fails("FileOwnerName") ? std::nullopt : TForwardingFileOperations::FileOwnerName(APath);
  }
  // How many rights a run looks at depends on the system (the engine keeps no lock folder on
  // Windows): these looks stay out of Calls, and only a fault named for one fails it.
  std::optional<platform::TWriteRefusal> FindFileWriteRefusal(const std::string& APath) override {
    return FailsUncounted("FindFileWriteRefusal") ? std::nullopt : TForwardingFileOperations::FindFileWriteRefusal(APath);
  }
  std::optional<platform::TWriteRefusal> FindFolderWriteRefusal(const std::string& AFolder) override {
    return FailsUncounted("FindFolderWriteRefusal") ? std::nullopt
                                                     : TForwardingFileOperations::FindFolderWriteRefusal(AFolder);
  }

private:
  // Counts a look, which has nothing to undo: it fails before it looks, whenever its turn comes.
  bool Fails(const char* AName) {
    Calls.emplace_back(AName);
    return Strikes(AName);
  }

  bool FailsUncounted(const char* AName) {
    if (AName != FFailingOperation || FUncountedStruck) {
      return false;
    }
    FUncountedStruck = true;
    return true;
  }

  // Whether the fault strikes the call just counted: by its place, or as the first of its kind.
  bool Strikes(const char* AName) {
    if (FFailingOperation.empty()) {
      return static_cast<int>(Calls.size()) == FFailingCall;
    }
    return AName == FFailingOperation && std::count(Calls.begin(), Calls.end(), FFailingOperation) == 1;
  }

  template <typename TCall>
  platform::TFileResult Act(const char* AName, TCall ARealCall) {
    Calls.emplace_back(AName);
    if (!Strikes(AName)) {
      return ARealCall();
    }
    if (FWhen == TFailWhen::Before) {
      return {false, InjectedError};
    }
    const platform::TFileResult Result = ARealCall();
    FLock.reset();  // a lock that "failed" is not held
    return {Result.Done, InjectedError};
  }

  int FFailingCall = 0;
  std::string FFailingOperation;
  bool FUncountedStruck = false;
  TFailWhen FWhen;
  std::unique_ptr<platform::TFileLock> FLock;
};

}  // namespace app::testing
