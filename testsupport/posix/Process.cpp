/*
 * Starts child programs with posix_spawnp, either waiting for them at once (RunProgram) or keeping
 * the pid for signals and a later wait (TStartedProgram), and finds files beside the test
 * executable through /proc/self/exe. Wait resets the kept pid to -1. After that Started is false,
 * Signal and Kill do nothing, and the destructor neither kills nor waits again.
 */
#include "testsupport/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <string_view>

extern char** environ;

namespace testsupport {
namespace {

// AArguments as exec takes them: pointers into the strings, ended by a null pointer.
std::vector<char*> ArgumentVector(const std::vector<std::string>& AArguments) {
  std::vector<char*> Arguments;
  for (const std::string& Argument : AArguments) {
    Arguments.push_back(const_cast<char*>(Argument.c_str()));
  }
  // exec and posix_spawn need the null end. The pointers borrow AArguments' strings, so those
  // strings must outlive the spawn.
  Arguments.push_back(nullptr);
  return Arguments;
}

}  // namespace

int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput, const std::string& AOutput) {
  return RunProgram(AArguments, AInput, AOutput, {});
}

int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput, const std::string& AOutput,
               const std::vector<std::string>& AEnvironment) {
  std::vector<char*> Environment;
  for (const std::string& Entry : AEnvironment) {
    if (Entry.find('=') != std::string::npos) {
      Environment.push_back(const_cast<char*>(Entry.c_str()));
    }
  }
  // An entry without '=' is all name. So "PATH" and "PATH=/x" both drop the inherited PATH entry,
  // and only the second adds one of its own.
  const auto NameOf = [](std::string_view AEntry) { return AEntry.substr(0, AEntry.find('=')); };
  const auto Replaced = [&](std::string_view AEntry) {
    return std::any_of(AEnvironment.begin(), AEnvironment.end(),
                       [&](const std::string& AOwn) { return NameOf(AOwn) == NameOf(AEntry); });
  };
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    if (!Replaced(*Entry)) {
      Environment.push_back(*Entry);
    }
  }
  Environment.push_back(nullptr);
  std::vector<char*> Arguments = ArgumentVector(AArguments);
  // The actions run in order in the child: input, then output, then descriptor 2 duplicated from
  // the output, so errors share the output file and its offset.
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addopen(&Actions, 0, AInput.c_str(), O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, 1, AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  pid_t Child = 0;
  const int Spawned = ::posix_spawnp(&Child, Arguments[0], &Actions, nullptr, Arguments.data(), Environment.data());
  ::posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0) {
    return -1;
  }
  int Status = 0;
  // A waitpid failure, such as an interruption by a signal, gives -1 just as a failed start does.
  // Otherwise the raw wait status goes back to the caller.
  if (::waitpid(Child, &Status, 0) != Child) {
    return -1;
  }
  return Status;
}

struct TStartedProgram::TProcess {
  pid_t Id = -1;
};

TStartedProgram::TStartedProgram(const std::vector<std::string>& AArguments, const std::string& AOutput,
                                 const std::string& AErrors)
    : FProcess(std::make_unique<TProcess>()) {
  std::vector<char*> Arguments = ArgumentVector(AArguments);
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, 1, AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_addopen(&Actions, 2, AErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t Child = 0;
  // On failure Id stays -1, so nothing is later signalled, killed or waited for.
  if (::posix_spawnp(&Child, Arguments[0], &Actions, nullptr, Arguments.data(), environ) == 0) {
    FProcess->Id = Child;
  }
  ::posix_spawn_file_actions_destroy(&Actions);
}

TStartedProgram::~TStartedProgram() {
  if (Started()) {
    Kill();
    (void)Wait();
  }
}

bool TStartedProgram::Started() const { return FProcess->Id > 0; }

void TStartedProgram::Signal(int ASignal) const {
  if (Started()) {
    ::kill(FProcess->Id, ASignal);
  }
}

void TStartedProgram::Kill() const { Signal(SIGKILL); }

int TStartedProgram::Wait() {
  int Status = 0;
  const bool Ended = Started() && ::waitpid(FProcess->Id, &Status, 0) == FProcess->Id;
  FProcess->Id = -1;
  // A child ended by a signal, Kill's SIGKILL among them, gives -1.
  return Ended && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::string FileBesideTestProgram(const std::string& AName) {
  std::string Program(4096, '\0');
  const ssize_t Length = ::readlink("/proc/self/exe", Program.data(), Program.size());
  // readlink adds no null end and returns -1 on failure, which leaves the path empty.
  Program.resize(Length > 0 ? static_cast<std::size_t>(Length) : 0);
  // For an empty path rfind gives npos, and npos plus 1 wraps to 0, so AName comes back alone.
  // /t/bin/test with data/x gives /t/bin/data/x.
  return Program.substr(0, Program.rfind('/') + 1) + AName;
}

}  // namespace testsupport
