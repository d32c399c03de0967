/*
 * Makes each TFileOperations method it overrides pass its call unchanged to a
 * TSystemFileOperations member. A test derives from it and overrides only the calls it bends,
 * while the rest reach the real system. Options given to the second constructor, such as an
 * OnCopyStep listener from TCopySteps, go to that member, so they apply to every call forwarded.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileOperations.h"

namespace testsupport {

// The real file operations, for tests to override the one or two they bend.
class TForwardingFileOperations : public platform::TFileOperations {
public:
  // FReal then gets default options, so no copy step is heard.
  TForwardingFileOperations() = default;
  explicit TForwardingFileOperations(platform::TSystemFileOperations::TOptions AOptions) : FReal(std::move(AOptions)) {}

  std::unique_ptr<platform::TFileLock> LockExclusive(const std::string& APath, int& AError) override {
    return FReal.LockExclusive(APath, AError);
  }
  std::unique_ptr<platform::TFileLock> LockAdvisory(const std::string& APath, int& AError) override {
    return FReal.LockAdvisory(APath, AError);
  }
  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    return FReal.CopyFileNoReplace(AFrom, ATo, AProgress);
  }
  platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
    return FReal.ReplaceFile(AFrom, ATo);
  }
  platform::TFileResult DeleteFile(const std::string& APath) override { return FReal.DeleteFile(APath); }
  platform::TFileResult FlushFile(const std::string& APath) override { return FReal.FlushFile(APath); }
  platform::TFileResult WriteFileReplacing(const std::string& APath, std::string_view AContents) override {
    return FReal.WriteFileReplacing(APath, AContents);
  }

private:
  platform::TSystemFileOperations FReal;
};

}  // namespace testsupport
