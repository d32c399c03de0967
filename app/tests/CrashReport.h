#pragma once

#include <string_view>

namespace app::testing {

// What the crash child writes on standard error just before it kills itself, followed by where
// it was.
inline constexpr std::string_view SReachedPrefix = "reached: ";

}  // namespace app::testing
