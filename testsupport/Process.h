#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Runs a program (found on the PATH unless AArguments' first names a folder) with its standard
// input from the file AInput and its output and errors to the file AOutput, and waits for it;
// its wait status, or -1 when it could not start. The POSIX build's tests only.
[[nodiscard]] int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput,
                             const std::string& AOutput);
// The same with AEnvironment's "NAME=value" entries added to this program's environment, and the
// variables of its "NAME" entries (no "=") taken out of it.
[[nodiscard]] int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput,
                             const std::string& AOutput, const std::vector<std::string>& AEnvironment);

// A program started with its standard input from nothing and its output and errors to files of
// their own, not waited for; killed and waited for if it still runs when the object goes.
class TStartedProgram {
public:
  TStartedProgram(const std::vector<std::string>& AArguments, const std::string& AOutput, const std::string& AErrors);
  ~TStartedProgram();
  TStartedProgram(const TStartedProgram&) = delete;
  TStartedProgram& operator=(const TStartedProgram&) = delete;

  [[nodiscard]] bool Started() const;
#ifndef _WIN32
  void Signal(int ASignal) const;
#endif
  // Ends the program at once, as SIGKILL or TerminateProcess do.
  void Kill() const;
  // Waits for the program's end: its exit status, or -1 when it did not exit by itself (POSIX:
  // a signal ended it) or could not be waited for.
  int Wait();

private:
  struct TProcess;
  std::unique_ptr<TProcess> FProcess;
};

// What a program said and how it ended.
struct TProgramRun {
  int Status = -1;  // the exit status, or -1 when it did not exit by itself
  std::string Output;
  std::string Errors;
};

// The lines of a program's output, without their line ends (LF or CR LF).
[[nodiscard]] inline std::vector<std::string> LinesOf(const std::string& AText) {
  std::vector<std::string> Lines;
  std::istringstream Stream(AText);
  for (std::string Line; std::getline(Stream, Line);) {
    if (Line.ends_with('\r')) {
      Line.pop_back();
    }
    Lines.push_back(Line);
  }
  return Lines;
}

// A file beside the running test program, AName relative to its folder ("/" separates).
[[nodiscard]] std::string FileBesideTestProgram(const std::string& AName);

}  // namespace testsupport
