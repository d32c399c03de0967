#pragma once

// For the Windows sources: the Firebird servers installed on this machine, as their installer
// records them.

#include <string>
#include <vector>

namespace platform::win {

// The DefaultInstance folder under HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances,
// from the 64-bit registry view and then from the 32-bit one (a server of either bitness may
// sit beside a program of either); a view without it gives nothing.
[[nodiscard]] std::vector<std::string> FirebirdInstanceFolders();

}  // namespace platform::win
