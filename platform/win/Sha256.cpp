/*
 * Computes a SHA-256 digest with Windows CNG and returns it as 64 lowercase hex characters.
 * TCngHandle owns the provider and hash handles and closes each through its own function. Hash is
 * declared after Algorithm, so it is destroyed first. Any failing CNG call throws runtime_error.
 */
#include "platform/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>

namespace platform {
namespace {

// A CNG handle, closed by its own function.
template <typename THandle, NTSTATUS(WINAPI* Close)(THandle)>
class TCngHandle {
public:
  TCngHandle() = default;
  ~TCngHandle() {
    if (FHandle != nullptr) {
      (void)Close(FHandle);
    }
  }
  TCngHandle(const TCngHandle&) = delete;
  TCngHandle& operator=(const TCngHandle&) = delete;
  // Put gives a CNG open call the slot to fill; Get passes the filled handle to later calls.
  THandle* Put() { return &FHandle; }
  THandle Get() const { return FHandle; }

private:
  THandle FHandle = nullptr;
};

NTSTATUS WINAPI CloseAlgorithm(BCRYPT_ALG_HANDLE AHandle) { return BCryptCloseAlgorithmProvider(AHandle, 0); }

void Require(NTSTATUS AStatus) {
  // A negative NTSTATUS means warning or error severity, and either one throws.
  if (AStatus < 0) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

}  // namespace

std::string Sha256Hex(std::string_view AData) {
  TCngHandle<BCRYPT_ALG_HANDLE, CloseAlgorithm> Algorithm;
  Require(BCryptOpenAlgorithmProvider(Algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  TCngHandle<BCRYPT_HASH_HANDLE, BCryptDestroyHash> Hash;
  Require(BCryptCreateHash(Algorithm.Get(), Hash.Put(), nullptr, 0, nullptr, 0, 0));
  // In pieces that a ULONG can count.
  constexpr std::size_t Piece = std::size_t{1} << 30;
  // A 3 GiB input is hashed in three calls of 1 GiB each; empty input makes no call and gives the
  // digest of nothing.
  for (std::size_t Offset = 0; Offset < AData.size(); Offset += Piece) {
    const std::string_view Part = AData.substr(Offset, Piece);
    Require(BCryptHashData(Hash.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(Part.data())),
                           static_cast<ULONG>(Part.size()), 0));
  }
  unsigned char Digest[32];
  Require(BCryptFinishHash(Hash.Get(), Digest, sizeof Digest, 0));
  std::string Hex;
  char Pair[3];
  for (const unsigned char Byte : Digest) {
    // %02x pads each byte to two digits, so 0x0a gives "0a"; Pair holds those two and the null.
    std::snprintf(Pair, sizeof Pair, "%02x", Byte);
    Hex += Pair;
  }
  return Hex;
}

}  // namespace platform
