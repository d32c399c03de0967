#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The program's standard output and standard error, written a whole line at a time in UTF-8
// (each call writes at once: a line is out before the program goes on). On Windows a program
// built for the window has no console of its own: it writes to its parent's console, if it was
// started from one, in UTF-16 through the console itself, and to a file or pipe in UTF-8.
class TConsole {
public:
  TConsole();
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  void WriteOutput(std::string_view ALine);
  void WriteError(std::string_view ALine);

private:
  struct TStreams;
  std::unique_ptr<TStreams> FStreams;
};

// A text file that lines are added to at its end, in UTF-8 with this system's line ends; the
// file is made when it does not exist. Writes that fail are not reported: the same lines go to
// the console too.
class TLineFile {
public:
  // An object that writes nothing, when the file cannot be opened; AError then holds why.
  TLineFile(const std::string& APath, int& AError);
  ~TLineFile();
  TLineFile(const TLineFile&) = delete;
  TLineFile& operator=(const TLineFile&) = delete;

  [[nodiscard]] bool IsOpen() const;
  void WriteLine(std::string_view ALine);

private:
  struct THandle;
  std::unique_ptr<THandle> FHandle;
};

// While it lives, the requests to end the program from outside (SIGINT, SIGTERM, SIGHUP; on
// Windows Ctrl+C, Ctrl+Break, closing the console and shutting down, for as long as the system
// waits) no longer end it: each calls AOnStop, on a thread of its own, and the program ends when
// it is ready. A Windows log-off, which reaches only programs outside the user's session, is
// ignored. Made before the program starts any thread, so that none of them takes the signals
// itself. One at a time.
class TStopRequests {
public:
  explicit TStopRequests(std::function<void()> AOnStop);
  ~TStopRequests();
  TStopRequests(const TStopRequests&) = delete;
  TStopRequests& operator=(const TStopRequests&) = delete;

private:
  struct TWatch;
  std::unique_ptr<TWatch> FWatch;
};

// APath made absolute against the current folder (no link resolved, no part dropped): an empty
// string when the current folder cannot be read.
[[nodiscard]] std::string AbsolutePath(const std::string& APath);

}  // namespace platform
