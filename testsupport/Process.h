#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs a program (found on the PATH unless AArguments' first names a folder) with its standard
// input from the file AInput and its output and errors to the file AOutput, and waits for it;
// its wait status, or -1 when it could not start. The POSIX build's tests only.
[[nodiscard]] int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput,
                             const std::string& AOutput);
// The same with AEnvironment's "NAME=value" entries added to this program's environment.
[[nodiscard]] int RunProgram(const std::vector<std::string>& AArguments, const std::string& AInput,
                             const std::string& AOutput, const std::vector<std::string>& AEnvironment);

// A program started with its standard input from /dev/null and its output and errors to files
// of their own, not waited for; ended with SIGKILL and waited for if it still runs when the
// object goes. The POSIX build's tests only.
class TStartedProgram {
public:
  TStartedProgram(const std::vector<std::string>& AArguments, const std::string& AOutput, const std::string& AErrors);
  ~TStartedProgram();
  TStartedProgram(const TStartedProgram&) = delete;
  TStartedProgram& operator=(const TStartedProgram&) = delete;

  [[nodiscard]] bool Started() const { return FProcess > 0; }
  void Signal(int ASignal) const;
  // Waits for the program's end: its wait status, or -1.
  int Wait();

private:
  int FProcess = -1;
};

}  // namespace testsupport
