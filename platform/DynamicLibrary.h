#pragma once

#include <memory>
#include <string>

namespace platform {

// A shared library loaded at run time, unloaded when the last owner lets it go.
class TDynamicLibrary {
public:
  // Why a library did not load: what the user can do about it differs for each.
  enum class TLoadFailure { None, NotFound, OtherBitness, DependencyMissing };

  // A bare file name through the system's search path (on Windows never the current folder), a
  // path with a folder from that file, its own dependencies then first from its folder; an empty
  // object when that fails.
  [[nodiscard]] static TDynamicLibrary Load(const std::string& AFileName);

  [[nodiscard]] bool IsLoaded() const { return FHandle != nullptr; }
  [[nodiscard]] TLoadFailure Failure() const { return FFailure; }
  [[nodiscard]] const std::string& FileName() const { return FFileName; }
  // The address of an exported symbol, or nullptr.
  [[nodiscard]] void* FindSymbol(const char* AName) const;

private:
  struct TCloser {
    void operator()(void* AHandle) const noexcept;
  };
  std::string FFileName;
  std::shared_ptr<void> FHandle;
  TLoadFailure FFailure = TLoadFailure::None;
};

}  // namespace platform
