#pragma once

// For the Windows sources: what Windows itself says of the running program, in UTF-8.

#include <string>
#include <vector>

namespace platform::win {

// The command line's arguments without the program's own name, split as the C runtime splits them.
[[nodiscard]] std::vector<std::string> CommandLineArguments();
// The full path of the program's own file.
[[nodiscard]] std::string ExecutablePath();

}  // namespace platform::win
