#include "platform/TextCodec.h"

#include <cstdio>

#include "platform/Utf8.h"

namespace platform {

std::string DescribeCharacter(std::string_view ACharacter) {
  const std::size_t Length = ACharacter.empty() ? 0 : WellFormedUtf8Length(ACharacter, 0);
  char Code[16];
  if (Length == 0 || Length != ACharacter.size()) {
    std::snprintf(Code, sizeof Code, "0x%02X", ACharacter.empty() ? 0U : static_cast<unsigned char>(ACharacter[0]));
    return std::string("байт ") + Code;
  }
  std::snprintf(Code, sizeof Code, "U+%04X", static_cast<unsigned>(DecodeUtf8(ACharacter, 0, Length)));
  return "«" + std::string(ACharacter) + "» (" + Code + ")";
}

ETextNotConvertible::ETextNotConvertible(const TUnsendableCharacter& ACharacter)
    : EError("Символ " + DescribeCharacter(ACharacter.Character) + " нельзя передать в кодировке " + LocaleCharset()) {}

// Built on each system's piecewise conversion. Measured first and then written into a string of
// the final size: the text may be large, and a string grown by doubling would hold up to twice
// its size, and three times while it moves.
std::string AnsiToUtf8(std::string_view ABytes) {
  std::size_t Size = 0;
  AnsiToUtf8(ABytes, [&](std::string_view APiece) { Size += APiece.size(); });
  std::string Result;
  Result.reserve(Size);
  AnsiToUtf8(ABytes, [&](std::string_view APiece) { Result += APiece; });
  return Result;
}

}  // namespace platform
