#pragma once

#include <string>
#include <string_view>

namespace platform {

// The SHA-256 digest of AData, as 64 lower-case hexadecimal digits, computed by the system's own
// cryptography (libcrypto; Windows: CNG).
[[nodiscard]] std::string Sha256Hex(std::string_view AData);

}  // namespace platform
