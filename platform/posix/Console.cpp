#include "platform/Console.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <stop_token>
#include <thread>

#include "platform/posix/FileHandle.h"

namespace platform {
namespace {

// A closed pipe or a full disk loses the line; the program goes on.
void WriteLineTo(int ADescriptor, std::string_view ALine) {
  std::string Line(ALine);
  Line += '\n';
  (void)posix::WriteAll(ADescriptor, Line);
}

// SIGHUP too: a run over SSH whose connection drops gets it, and must put the database back as
// for any other stop rather than end in the middle of a block.
sigset_t StopSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGHUP);
  return Signals;
}

}  // namespace

struct TConsole::TStreams {
  struct sigaction OldPipeAction {};
};

TConsole::TConsole() : FStreams(std::make_unique<TStreams>()) {
  // A reader that goes away (a pipe into head, say) must not end the update half-way: the
  // lines are lost instead.
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  sigaction(SIGPIPE, &Ignore, &FStreams->OldPipeAction);
}

TConsole::~TConsole() { sigaction(SIGPIPE, &FStreams->OldPipeAction, nullptr); }

void TConsole::WriteOutput(std::string_view ALine) { WriteLineTo(STDOUT_FILENO, ALine); }

void TConsole::WriteError(std::string_view ALine) { WriteLineTo(STDERR_FILENO, ALine); }

struct TLineFile::THandle {
  explicit THandle(int AFd) : File(AFd) {}
  posix::TFileHandle File;
};

TLineFile::TLineFile(const std::string& APath, int& AError)
    : FHandle(std::make_unique<THandle>(::open(APath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644))) {
  AError = FHandle->File.IsOpen() ? 0 : errno;
}

TLineFile::~TLineFile() = default;

bool TLineFile::IsOpen() const { return FHandle->File.IsOpen(); }

void TLineFile::WriteLine(std::string_view ALine) {
  if (IsOpen()) {
    WriteLineTo(FHandle->File.Get(), ALine);
  }
}

// The signals are blocked in this thread and so in every thread it starts later; a thread of
// our own takes them with sigtimedwait, looking now and then whether it is to end.
struct TStopRequests::TWatch {
  sigset_t OldMask{};
  std::jthread Waiter;
};

TStopRequests::TStopRequests(std::function<void()> AOnStop) : FWatch(std::make_unique<TWatch>()) {
  const sigset_t Signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &Signals, &FWatch->OldMask);
  FWatch->Waiter = std::jthread([Signals, OnStop = std::move(AOnStop)](const std::stop_token& AEnd) {
    const timespec Pause{0, 100'000'000};
    while (!AEnd.stop_requested()) {
      if (sigtimedwait(&Signals, nullptr, &Pause) > 0) {
        OnStop();
      }
    }
  });
}

TStopRequests::~TStopRequests() {
  FWatch->Waiter.request_stop();
  FWatch->Waiter.join();
  // A request that came after the watch ended is taken here, not by the program's end.
  const sigset_t Signals = StopSignals();
  const timespec NoWait{0, 0};
  while (sigtimedwait(&Signals, nullptr, &NoWait) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &FWatch->OldMask, nullptr);
}

std::string AbsolutePath(const std::string& APath) {
  if (APath.starts_with('/')) {
    return APath;
  }
  std::string Folder(4096, '\0');
  while (::getcwd(Folder.data(), Folder.size()) == nullptr) {
    if (errno != ERANGE) {
      return {};
    }
    Folder.resize(Folder.size() * 2);
  }
  Folder.resize(Folder.find('\0'));
  if (!Folder.ends_with('/')) {
    Folder += '/';
  }
  return Folder + APath;
}

}  // namespace platform
