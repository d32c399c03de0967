#include "platform/Console.h"

#include <algorithm>
#include <mutex>

#include "platform/win/WideText.h"
#include "platform/win/WindowsApi.h"

namespace platform {
namespace {

constexpr std::string_view LineEnd = "\r\n";

void WriteAll(HANDLE AHandle, std::string_view AText) {
  while (!AText.empty()) {
    DWORD Written = 0;
    const DWORD Size = static_cast<DWORD>(std::min<std::size_t>(AText.size(), 1u << 20));
    if (!WriteFile(AHandle, AText.data(), Size, &Written, nullptr) || Written == 0) {
      return;  // a closed pipe or a full disk: the line is lost, the program goes on
    }
    AText.remove_prefix(Written);
  }
}

// ALine's own line breaks and its end as Windows writes them.
std::string WithLineEnds(std::string_view ALine) {
  std::string Text;
  for (const char Char : ALine) {
    if (Char == '\n' && !Text.ends_with('\r')) {
      Text += '\r';
    }
    Text += Char;
  }
  return Text.append(LineEnd);
}

// One of the standard streams: the console's own, where it is one, else whatever file or pipe
// it was redirected to.
class TStream {
public:
  explicit TStream(DWORD AWhich) : FHandle(GetStdHandle(AWhich)) {
    DWORD Mode = 0;
    FConsole = FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE && GetConsoleMode(FHandle, &Mode);
  }
  // The parent's console, opened by name: the program had no stream of its own there.
  explicit TStream(HANDLE AConsoleOutput) : FHandle(AConsoleOutput), FConsole(true) {}

  [[nodiscard]] bool Usable() const { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }

  void WriteLine(std::string_view ALine) const {
    if (!Usable()) {
      return;
    }
    const std::string Line = WithLineEnds(ALine);
    if (!FConsole) {
      WriteAll(FHandle, Line);
      return;
    }
    const std::wstring Wide = win::WidenUtf8(Line);
    DWORD Written = 0;
    WriteConsoleW(FHandle, Wide.data(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
  }

private:
  HANDLE FHandle;
  bool FConsole = false;
};

}  // namespace

struct TConsole::TStreams {
  HANDLE ParentConsole = INVALID_HANDLE_VALUE;  // owned: opened here
  TStream Output{STD_OUTPUT_HANDLE};
  TStream Error{STD_ERROR_HANDLE};
};

TConsole::TConsole() : FStreams(std::make_unique<TStreams>()) {
  if (FStreams->Output.Usable() && FStreams->Error.Usable()) {
    return;  // both redirected, or a console program's own
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
    return;  // started from no console: what is not redirected goes nowhere
  }
  FStreams->ParentConsole = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
  if (FStreams->ParentConsole == INVALID_HANDLE_VALUE) {
    return;
  }
  if (!FStreams->Output.Usable()) {
    FStreams->Output = TStream(FStreams->ParentConsole);
  }
  if (!FStreams->Error.Usable()) {
    FStreams->Error = TStream(FStreams->ParentConsole);
  }
}

TConsole::~TConsole() {
  if (FStreams->ParentConsole != INVALID_HANDLE_VALUE) {
    CloseHandle(FStreams->ParentConsole);
  }
}

void TConsole::WriteOutput(std::string_view ALine) { FStreams->Output.WriteLine(ALine); }

void TConsole::WriteError(std::string_view ALine) { FStreams->Error.WriteLine(ALine); }

struct TLineFile::THandle {
  HANDLE File = INVALID_HANDLE_VALUE;
};

TLineFile::TLineFile(const std::string& APath, int& AError) : FHandle(std::make_unique<THandle>()) {
  FHandle->File = CreateFileW(win::WidenUtf8(APath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  AError = FHandle->File == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
}

TLineFile::~TLineFile() {
  if (IsOpen()) {
    CloseHandle(FHandle->File);
  }
}

bool TLineFile::IsOpen() const { return FHandle->File != INVALID_HANDLE_VALUE; }

void TLineFile::WriteLine(std::string_view ALine) {
  if (IsOpen()) {
    WriteAll(FHandle->File, WithLineEnds(ALine));
  }
}

namespace {

// The console calls its handler with no word of ours: the one watch there is at a time is
// found here.
std::mutex WatchMutex;
std::function<void()>* CurrentOnStop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD AEvent) {
  if (AEvent == CTRL_LOGOFF_EVENT) {
    // Only programs outside the user's session get it (started by a service, as fleet tools
    // start us), for any user's log-off: not a request to this program, which the default
    // handler would end in the middle of a block.
    return TRUE;
  }
  if (AEvent != CTRL_C_EVENT && AEvent != CTRL_BREAK_EVENT && AEvent != CTRL_CLOSE_EVENT &&
      AEvent != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  {
    const std::lock_guard Lock(WatchMutex);
    if (CurrentOnStop == nullptr) {
      return FALSE;
    }
    (*CurrentOnStop)();
  }
  if (AEvent == CTRL_CLOSE_EVENT || AEvent == CTRL_SHUTDOWN_EVENT) {
    // The system ends the program as soon as this returns: the stop gets the seconds the system
    // gives, and the program's own end, with its status, comes first when the stop is quicker.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

struct TStopRequests::TWatch {
  std::function<void()> OnStop;
};

TStopRequests::TStopRequests(std::function<void()> AOnStop) : FWatch(std::make_unique<TWatch>()) {
  FWatch->OnStop = std::move(AOnStop);
  {
    const std::lock_guard Lock(WatchMutex);
    CurrentOnStop = &FWatch->OnStop;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TStopRequests::~TStopRequests() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  const std::lock_guard Lock(WatchMutex);
  CurrentOnStop = nullptr;
}

std::string AbsolutePath(const std::string& APath) {
  const std::wstring Wide = win::WidenUtf8(APath);
  std::wstring Full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = GetFullPathNameW(Wide.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    if (Length == 0) {
      return {};
    }
    if (Length < Full.size()) {
      Full.resize(Length);
      return win::NarrowToUtf8(Full);
    }
    Full.resize(Length);
  }
}

}  // namespace platform
