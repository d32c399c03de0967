#include "platform/FileSystem.h"

namespace platform {

std::string FileNameFitting(std::string AStart, std::string_view AEnd) {
  while (!AStart.empty() && !FitsInFileName(AStart + std::string(AEnd))) {
    // One character off the end: its continuation bytes, then its first.
    while (!AStart.empty() && (static_cast<unsigned char>(AStart.back()) & 0xC0U) == 0x80U) {
      AStart.pop_back();
    }
    if (!AStart.empty()) {
      AStart.pop_back();
    }
  }
  return AStart + std::string(AEnd);
}

}  // namespace platform
