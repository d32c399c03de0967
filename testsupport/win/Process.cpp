/*
 * Starts a child program for tests and lets the caller kill it or wait for its exit status. The
 * child's standard input reads from NUL, and its output and errors go to files that are created or
 * truncated. The constructor quotes each argument into one command line, opens the three files as
 * inheritable handles and passes them through STARTUPINFOW. If the start fails, the process
 * information stays zeroed, and Started, Kill and Wait all read that as not running.
 * FileBesideTestProgram resolves a name against the running executable's folder.
 */
#include "testsupport/Process.h"

#include "platform/win/WideText.h"
#include "platform/win/WindowsApi.h"

namespace testsupport {
namespace {

// One argument as the C runtime's parser reads it back: quoted, with the backslashes before a
// quote (and before the closing one) doubled.
std::wstring Quoted(const std::wstring& AArgument) {
  std::wstring Result = L"\"";
  std::size_t Backslashes = 0;
  for (const wchar_t Char : AArgument) {
    if (Char == L'\\') {
      ++Backslashes;
      continue;
    }
    // A quote gets its preceding backslashes doubled plus one to escape it. Other characters get
    // them unchanged. Example: a\"b becomes "a\\\"b".
    Result.append(Char == L'"' ? Backslashes * 2 + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Result += Char;
  }
  Result.append(Backslashes * 2, L'\\');
  return Result + L"\"";
}

HANDLE OpenInherited(const std::string& APath, DWORD AAccess, DWORD ADisposition) {
  // Setting bInheritHandle to TRUE lets the child receive these handles as its standard streams.
  SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
  return CreateFileW(platform::win::WidenUtf8(APath).c_str(), AAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &Inherited, ADisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This is the exit code given on termination. Wait reports it as -1, including when a child exits
// with it by itself.
constexpr UINT KilledStatus = 0xDEAD;

}  // namespace

struct TStartedProgram::TProcess {
  PROCESS_INFORMATION Information{};
};

TStartedProgram::TStartedProgram(const std::vector<std::string>& AArguments, const std::string& AOutput,
                                 const std::string& AErrors)
    : FProcess(std::make_unique<TProcess>()) {
  std::wstring CommandLine;
  for (const std::string& Argument : AArguments) {
    CommandLine += (CommandLine.empty() ? L"" : L" ") + Quoted(platform::win::WidenUtf8(Argument));
  }
  const HANDLE Input = OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE Output = OpenInherited(AOutput, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE Errors = OpenInherited(AErrors, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Input;
  Startup.hStdOutput = Output;
  Startup.hStdError = Errors;
  // Passing TRUE for inheritance is what hands the three handles to the child. CommandLine.data()
  // is passed because CreateProcessW needs a writable buffer.
  if (!CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                      &FProcess->Information)) {
    FProcess->Information = {};
  }
  // The parent's copies are closed whether or not the start succeeded. A file that failed to open
  // is skipped.
  for (const HANDLE Handle : {Input, Output, Errors}) {
    if (Handle != INVALID_HANDLE_VALUE) {
      CloseHandle(Handle);
    }
  }
}

// Killing and reaping the child means no child outlives the object and no handle is left open.
TStartedProgram::~TStartedProgram() {
  if (Started()) {
    Kill();
    (void)Wait();
  }
}

bool TStartedProgram::Started() const { return FProcess->Information.hProcess != nullptr; }

void TStartedProgram::Kill() const {
  if (Started()) {
    TerminateProcess(FProcess->Information.hProcess, KilledStatus);
  }
}

int TStartedProgram::Wait() {
  if (!Started()) {
    return -1;
  }
  // The preset means a failed GetExitCodeProcess also reports -1.
  DWORD Status = KilledStatus;
  WaitForSingleObject(FProcess->Information.hProcess, INFINITE);
  GetExitCodeProcess(FProcess->Information.hProcess, &Status);
  CloseHandle(FProcess->Information.hThread);
  CloseHandle(FProcess->Information.hProcess);
  // Zeroing makes a later Wait return -1 and Kill do nothing.
  FProcess->Information = {};
  return Status == KilledStatus ? -1 : static_cast<int>(Status);
}

std::string FileBesideTestProgram(const std::string& AName) {
  std::wstring Program(32768, L'\0');
  Program.resize(GetModuleFileNameW(nullptr, Program.data(), static_cast<DWORD>(Program.size())));
  std::wstring Name = platform::win::WidenUtf8(AName);
  for (wchar_t& Char : Name) {
    Char = Char == L'/' ? L'\\' : Char;
  }
  // With no separator, npos + 1 is 0 and the result is Name alone. Example: C:\t\run.exe with
  // data/x.fdb gives C:\t\data\x.fdb.
  return platform::win::NarrowToUtf8(Program.substr(0, Program.find_last_of(L"\\/") + 1) + Name);
}

}  // namespace testsupport
