#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace db {

// Where the embedded engine keeps the lock files that every engine on this computer shares for a
// database it has open: the folder FIREBIRD_LOCK names, else the engine's own default. Whoever
// uses an embedded engine first makes the folder, for himself and his group alone. None on
// Windows, where the engine's locks are no files of a folder that one user could own.
[[nodiscard]] inline std::optional<std::string> EngineLockFolder() {
#ifdef _WIN32
  return std::nullopt;
#else
  const char* Named = std::getenv("FIREBIRD_LOCK");
  return Named != nullptr && *Named != '\0' ? std::string(Named) : std::string("/tmp/firebird");
#endif
}

}  // namespace db
