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

}  // namespace testsupport
