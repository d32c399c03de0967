/*
 * Hashes bytes in one call to OpenSSL's EVP_Digest and returns the digest as lowercase hex,
 * throwing when the digest cannot be made.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace platform {

std::string Sha256Hex(std::string_view AData) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (EVP_Digest(AData.data(), AData.size(), Digest, &Length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::string Hex;
  char Pair[3];
  for (unsigned int Index = 0; Index < Length; ++Index) {
    // Two digits per byte, so SHA-256's 32 bytes give 64 characters.
    std::snprintf(Pair, sizeof Pair, "%02x", Digest[Index]);
    Hex += Pair;
  }
  return Hex;
}

}  // namespace platform
