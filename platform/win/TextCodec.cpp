#include "platform/TextCodec.h"

#include "platform/win/WindowsApi.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/Utf8.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

bool IsUtf8CodePage() { return GetACP() == CP_UTF8; }

// The character that ALength bytes stand for in the ANSI code page, or none when they form
// no character there. MB_ERR_INVALID_CHARS: without it Windows maps unassigned bytes to
// characters of its own choosing instead of failing.
bool DecodeAnsi(const char* ABytes, int ALength, std::wstring& AOut) {
  wchar_t Wide[4];
  const int Count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ABytes, ALength, Wide, 4);
  if (Count <= 0) {
    return false;
  }
  AOut.assign(Wide, static_cast<std::size_t>(Count));
  return true;
}

// A single-byte code page as a table from byte to UTF-8, built once: the ANSI code page does not
// change while a process runs.
struct TByteTable {
  bool SingleByte = false;
  std::array<std::string, 256> Text;
};

const TByteTable& ByteTable() {
  static const TByteTable Table = [] {
    TByteTable Result;
    CPINFO Info{};
    Result.SingleByte = GetCPInfo(CP_ACP, &Info) && Info.MaxCharSize == 1;
    std::wstring Wide;
    for (int Byte = 0; Byte < 256; ++Byte) {
      const char Single = static_cast<char>(Byte);
      // Windows gives the unassigned bytes of its code pages (0x81 in 1252, for one) the C1
      // control of the same number instead of failing: those are gaps, not characters.
      const bool Decoded = DecodeAnsi(&Single, 1, Wide) &&
                           !(Byte >= 0x80 && Wide.size() == 1 && Wide[0] >= 0x80 && Wide[0] < 0xA0);
      Result.Text[static_cast<std::size_t>(Byte)] =
          Decoded ? win::NarrowToUtf8(Wide) : std::string(ReplacementCharacter);
    }
    return Result;
  }();
  return Table;
}

// Whole characters of a multi-byte code page (Japanese, Chinese, Korean): a lead byte with the
// byte after it, or a single byte; each that forms no character becomes one U+FFFD.
void DecodeMultiByte(std::string_view ABytes, const TTextSink& ASink) {
  std::string Piece;
  std::wstring Wide;
  for (std::size_t Pos = 0; Pos < ABytes.size();) {
    const auto Byte = static_cast<BYTE>(ABytes[Pos]);
    if (Byte < 0x80) {
      Piece += ABytes[Pos++];
    } else if (IsDBCSLeadByteEx(CP_ACP, Byte) && Pos + 1 < ABytes.size() &&
               DecodeAnsi(ABytes.data() + Pos, 2, Wide)) {
      Piece += win::NarrowToUtf8(Wide);
      Pos += 2;
    } else {
      Piece += ByteTable().Text[Byte];
      ++Pos;
    }
    if (Piece.size() >= 4096) {
      ASink(Piece);
      Piece.clear();
    }
  }
  if (!Piece.empty()) ASink(Piece);
}

}  // namespace

std::string LocaleCharset() {
  const UINT CodePage = GetACP();
  return CodePage == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(CodePage);
}

void AnsiToUtf8(std::string_view ABytes, const TTextSink& ASink) {
  if (IsUtf8CodePage()) {
    ReplaceIllFormedUtf8(ABytes, ASink);
    return;
  }
  const TByteTable& Table = ByteTable();
  if (!Table.SingleByte) {
    DecodeMultiByte(ABytes, ASink);
    return;
  }
  std::string Piece;
  for (const char Byte : ABytes) {
    Piece += Table.Text[static_cast<unsigned char>(Byte)];
    if (Piece.size() >= 4096) {
      ASink(Piece);
      Piece.clear();
    }
  }
  if (!Piece.empty()) ASink(Piece);
}

std::optional<std::size_t> FindUndecodableByte(std::string_view ABytes) {
  if (IsUtf8CodePage()) {
    return FindIllFormedUtf8(ABytes);
  }
  const TByteTable& Table = ByteTable();
  std::wstring Wide;
  for (std::size_t Pos = 0; Pos < ABytes.size(); ++Pos) {
    const auto Byte = static_cast<BYTE>(ABytes[Pos]);
    if (!Table.SingleByte && IsDBCSLeadByteEx(CP_ACP, Byte) && Pos + 1 < ABytes.size() &&
        DecodeAnsi(ABytes.data() + Pos, 2, Wide)) {
      ++Pos;
    } else if (Table.Text[Byte] == ReplacementCharacter) {
      return Pos;
    }
  }
  return std::nullopt;
}

bool AnsiToUtf8KeepsBytes(std::string_view ABytes) {
  if (IsUtf8CodePage()) return IsWellFormedUtf8(ABytes);
  // Asked of the code page rather than assumed: some put other characters on ASCII bytes.
  const TByteTable& Table = ByteTable();
  for (const char Byte : ABytes) {
    const auto Code = static_cast<unsigned char>(Byte);
    if (Code >= 0x80 || Table.Text[Code] != std::string_view(&Byte, 1)) return false;
  }
  return true;
}

namespace {

// AText in the ANSI code page when every character is in it. WC_NO_BEST_FIT_CHARS: a character
// the code page lacks counts as lacking, never as a look-alike ("ä" as "a") that would silently
// change a name or a value.
std::optional<std::string> EncodeAnsi(std::string_view AText) {
  const std::wstring Wide = win::WidenUtf8(AText);
  if (Wide.empty()) {
    return std::string();
  }
  const auto WideLength = static_cast<int>(Wide.size());
  BOOL UsedDefault = FALSE;
  const int Size =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), WideLength, nullptr, 0, nullptr, &UsedDefault);
  if (Size <= 0 || UsedDefault) {
    return std::nullopt;
  }
  std::string Result(static_cast<std::size_t>(Size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), WideLength, Result.data(), Size, nullptr,
                      &UsedDefault);
  return Result;
}

// Only asked after a whole text failed: the character that made it fail. An ill-formed sequence
// counts, since it is no character of any code page.
TUnsendableCharacter FirstUnencodable(std::string_view AText) {
  for (std::size_t Pos = 0; Pos < AText.size();) {
    const std::string_view Character = Utf8CharacterAt(AText, Pos);
    if (WellFormedUtf8Length(AText, Pos) == 0 || !EncodeAnsi(Character)) {
      return {Pos, std::string(Character)};
    }
    Pos += Character.size();
  }
  return {0, std::string(AText.substr(0, 1))};
}

}  // namespace

std::optional<TUnsendableCharacter> FindUnsendableCharacter(std::string_view AText) {
  if (IsUtf8CodePage() || EncodeAnsi(AText)) {
    return std::nullopt;
  }
  return FirstUnencodable(AText);
}

std::string Utf8ToAnsi(std::string_view AText) {
  if (IsUtf8CodePage()) {
    return std::string(AText);
  }
  auto Encoded = EncodeAnsi(AText);
  if (!Encoded) {
    throw ETextNotConvertible(FirstUnencodable(AText));
  }
  return std::move(*Encoded);
}

std::string FileNameToAnsi(std::string_view APath) { return Utf8ToAnsi(APath); }

std::optional<TUnsendableCharacter> FindUnsendableInFileName(std::string_view APath) {
  return FindUnsendableCharacter(APath);
}

void TakeUserLocale() {}

}  // namespace platform
