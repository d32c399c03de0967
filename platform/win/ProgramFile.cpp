/*
 * Asks Windows for the running program's command line and module path and returns them in UTF-8.
 */
#include "platform/win/ProgramFile.h"

#include <memory>

#include "platform/win/WideText.h"
#include "platform/win/WindowsApi.h"

#include <shellapi.h>

namespace platform::win {
namespace {

struct TLocalFreeDeleter {
  void operator()(void* AMemory) const noexcept { LocalFree(AMemory); }
};

}  // namespace

std::vector<std::string> CommandLineArguments() {
  int Count = 0;
  const std::unique_ptr<LPWSTR, TLocalFreeDeleter> Arguments(CommandLineToArgvW(GetCommandLineW(), &Count));
  std::vector<std::string> Result;
  // Index 1 skips the program's own name; a failed split leaves Arguments null and the result
  // empty.
  for (int Index = 1; Arguments && Index < Count; ++Index) {
    Result.push_back(NarrowToUtf8(Arguments.get()[Index]));
  }
  return Result;
}

std::string ExecutablePath() {
  std::wstring Path(MAX_PATH, L'\0');
  while (true) {
    const DWORD Length = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    // A truncated path comes back as exactly the buffer size, so only a shorter length is whole:
    // 260 for a 260-unit buffer doubles it to 520.
    if (Length < Path.size()) {
      Path.resize(Length);
      return NarrowToUtf8(Path);
    }
    Path.resize(Path.size() * 2);  // cut short: a longer buffer
  }
}

}  // namespace platform::win
