/*
 * Property checks for a fuzzer. Each Check function takes the raw input bytes, carves parameters
 * such as a locale choice, a length or a delimiter out of the first bytes, and runs one parser or
 * converter from the package or db code on the rest. It then compares the result against
 * invariants or against a plain reference implementation written here. Any broken property goes to
 * FailureHandler, which aborts by default and can be replaced through SetFailureHandler.
 * Properties exposes the eight name and function pairs. The decoding checks set the process-wide C
 * locale on each run, so every check that runs afterwards shares that locale.
 */
#include "fuzz/FuzzProperties.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/DatabaseHeader.h"
#include "package/IniFile.h"
#include "package/TextLines.h"
#include "package/UpdatePackage.h"
#include "platform/CaseFold.h"
#include "package/ScriptCutter.h"

namespace fuzz {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// Emitted by the reference decoders for each byte or lone surrogate they cannot decode.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// A broken property is a finding: libFuzzer keeps the input that stopped the process.
void AbortOnFailure(std::string_view AProperty, std::string_view AWhat) {
  // The %.*s form prints each view without needing a terminating NUL, which a string_view does not
  // guarantee.
  std::fprintf(stderr, "property %.*s broken: %.*s\n", static_cast<int>(AProperty.size()),
               AProperty.data(), static_cast<int>(AWhat.size()), AWhat.data());
  std::fflush(stderr);
  // The flush comes first because std::abort need not flush stdio streams, and the message is what
  // names the broken property.
  std::abort();
}

// Global and mutable: SetFailureHandler replaces it for every later Require.
TFailureHandler FailureHandler = &AbortOnFailure;

void Require(bool ACondition, const char* AProperty, const char* AWhat) {
  if (!ACondition) FailureHandler(AProperty, AWhat);
}

// Views the bytes as chars without copying, so the view is valid only as long as the input.
std::string_view AsText(TInput AInput) {
  return {reinterpret_cast<const char*>(AInput.data()), AInput.size()};
}

void UseLocale(bool AUtf8) {
  // Aborts when the locale cannot be set, because the expected decoding depends on which locale is
  // active and a silent fallback would make the reference wrong.
  if (std::setlocale(LC_ALL, AUtf8 ? "C.UTF-8" : "C") == nullptr) std::abort();
}

// Written from the definition of UTF-8 (bit patterns, then the range of the decoded value),
// not from the lead-byte table that the decoder itself uses.
bool IsValidUtf8(std::string_view AText) {
  std::size_t Pos = 0;
  while (Pos < AText.size()) {
    const auto Lead = static_cast<std::uint8_t>(AText[Pos]);
    std::size_t Length = 0;
    std::uint32_t Code = 0;
    std::uint32_t Lowest = 0;
    // The lead byte's high bits give the sequence length, its remaining bits seed the code point,
    // and Lowest is the smallest value that length may encode.
    if (Lead < 0x80) {
      ++Pos;
      continue;
    } else if (Lead >> 5 == 0x6) {
      Length = 2, Code = Lead & 0x1Fu, Lowest = 0x80;
    } else if (Lead >> 4 == 0xE) {
      Length = 3, Code = Lead & 0x0Fu, Lowest = 0x800;
    } else if (Lead >> 3 == 0x1E) {
      Length = 4, Code = Lead & 0x07u, Lowest = 0x10000;
    } else {
      return false;
    }
    if (Pos + Length > AText.size()) return false;
    for (std::size_t I = 1; I < Length; ++I) {
      const auto Next = static_cast<std::uint8_t>(AText[Pos + I]);
      if ((Next & 0xC0) != 0x80) return false;
      Code = Code << 6 | (Next & 0x3Fu);
    }
    // Rejects overlong forms, values past 0x10FFFF and surrogates; the pair C0 80 decodes to 0,
    // below the two-byte Lowest of 0x80, so it fails.
    if (Code < Lowest || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    Pos += Length;
  }
  return true;
}

// Keeps only bytes below 0x80, so two texts can be compared on their ASCII content while their
// replacements differ.
std::string AsciiOf(std::string_view AText) {
  std::string Ascii;
  for (const char Char : AText) {
    if (static_cast<std::uint8_t>(Char) < 0x80) Ascii += Char;
  }
  return Ascii;
}

// Cuts at the first NUL, or keeps the whole text when there is none, because find then returns
// npos.
std::string_view UpToNul(std::string_view AText) { return AText.substr(0, AText.find('\0')); }

// Encodes one code point as one to four bytes chosen by its size; from ReferenceUtf16 it gets no
// lone surrogate values.
void AppendCode(std::string& AOut, std::uint32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | ACode >> 6);
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | ACode >> 12);
    AOut += static_cast<char>(0x80 | (ACode >> 6 & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | ACode >> 18);
    AOut += static_cast<char>(0x80 | (ACode >> 12 & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode >> 6 & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

std::string ReferenceUtf16(std::string_view ABytes, bool ABigEndian) {
  std::vector<std::uint32_t> Units;
  // Pairs bytes into 16-bit units in the chosen byte order, and an odd last byte is dropped.
  for (std::size_t I = 0; I + 1 < ABytes.size(); I += 2) {
    const auto First = static_cast<std::uint8_t>(ABytes[I]);
    const auto Second = static_cast<std::uint8_t>(ABytes[I + 1]);
    Units.push_back(ABigEndian ? (First * 256u + Second) : (Second * 256u + First));
  }
  std::string Text;
  for (std::size_t I = 0; I < Units.size(); ++I) {
    const std::uint32_t Unit = Units[I];
    if (Unit >= 0xD800 && Unit < 0xDC00 && I + 1 < Units.size() && Units[I + 1] >= 0xDC00 &&
        Units[I + 1] < 0xE000) {
      // A high unit followed by a low one forms one code point: 0xD83D then 0xDE00 gives 0x10000 +
      // 0x3D * 0x400 + 0x200 = 0x1F600.
      AppendCode(Text, 0x10000 + (Unit - 0xD800) * 0x400 + (Units[I + 1] - 0xDC00));
      ++I;
    } else if (Unit >= 0xD800 && Unit < 0xE000) {
      // A surrogate without its partner becomes one replacement.
      Text += Replacement;
    } else {
      AppendCode(Text, Unit);
    }
  }
  // Cut at the first NUL, the same cut the decoded text must show, since it may hold no NUL.
  return std::string(UpToNul(Text));
}

// What the decoder must give, where the contract pins it down; nothing where it only bounds it.
std::optional<std::string> ExpectedDecoding(std::string_view ABytes, bool AUtf8Locale) {
  // Only some inputs have a fixed answer: a UTF-16 prefix in either byte order, the UTF-8 prefix,
  // any input in the C locale, and valid UTF-8 in the UTF-8 locale. For invalid UTF-8 without a
  // prefix in the UTF-8 locale the caller checks only the ASCII content.
  if (ABytes.starts_with("\xFF\xFE")) return ReferenceUtf16(ABytes.substr(2), false);
  if (ABytes.starts_with("\xFE\xFF")) return ReferenceUtf16(ABytes.substr(2), true);
  if (ABytes.starts_with("\xEF\xBB\xBF")) {
    const std::string_view Rest = ABytes.substr(3);
    // After the UTF-8 prefix, any invalid bytes make the whole result empty rather than replaced.
    return IsValidUtf8(Rest) ? std::string(UpToNul(Rest)) : std::string();
  }
  if (!AUtf8Locale) {
    // ASCII is itself in the "C" locale; every other byte is one U+FFFD.
    std::string Text;
    for (const char Byte : UpToNul(ABytes)) {
      if (static_cast<std::uint8_t>(Byte) < 0x80) {
        Text += Byte;
      } else {
        Text += Replacement;
      }
    }
    return Text;
  }
  if (IsValidUtf8(ABytes)) return std::string(UpToNul(ABytes));
  return std::nullopt;
}

// Splits at each occurrence of the delimiter, left to right without overlap, and always adds the
// tail, so n delimiters give n + 1 pieces: "a,b," with "," gives a, b and an empty piece. An empty
// delimiter yields the whole text as one piece.
std::vector<std::string> ReferenceSplit(std::string_view AText, std::string_view ADelimiter) {
  std::vector<std::string> Pieces;
  std::size_t Start = 0;
  if (!ADelimiter.empty()) {
    for (std::size_t Found = AText.find(ADelimiter); Found != npos;
         Found = AText.find(ADelimiter, Start)) {
      Pieces.emplace_back(AText.substr(Start, Found - Start));
      Start = Found + ADelimiter.size();
    }
  }
  Pieces.emplace_back(AText.substr(Start));
  return Pieces;
}

// The INI rules as the descriptor tests state them, kept deliberately plain: every section in a
// list, the last one of a name found by walking back, a map of its keys.
class TReferenceIni {
public:
  // Comment and blank lines are skipped, a bracketed line opens a new section even when its name
  // repeats, and lines before any section are ignored.
  explicit TReferenceIni(std::string_view AText) {
    for (const std::string& Raw : package::SplitLines(AText)) {
      const std::string_view Line = Trim(Raw);
      if (Line.empty() || Line[0] == ';') continue;
      if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
        FSections.push_back({std::string(Trim(Line.substr(1, Line.size() - 2))), false, {}, {}});
        continue;
      }
      if (FSections.empty()) continue;
      // Any such line, with or without '=', marks the section as having lines, and Find treats a
      // section without lines as absent.
      FSections.back().HasLines = true;
      const std::size_t Equals = Line.find('=');
      if (Equals == npos) continue;
      const std::string_view Key = Trim(Line.substr(0, Equals));
      FSections.back().Keys.emplace_back(Key);
      // Values are keyed by the upper-cased key so lookups ignore case; a repeated key keeps the
      // last value, while Keys lists every occurrence.
      FSections.back().Values[platform::UpperCase(Key)] = std::string(Trim(Line.substr(Equals + 1)));
    }
  }

  struct TSection {
    std::string Name;
    bool HasLines;
    std::vector<std::string> Keys;
    std::map<std::string, std::string> Values;
  };
  const std::vector<TSection>& Sections() const { return FSections; }

  const TSection* Find(std::string_view AName) const {
    const std::string Upper = platform::UpperCase(AName);
    for (auto It = FSections.rbegin(); It != FSections.rend(); ++It) {
      // The last section of a name decides: if it has no lines, the name is absent even when an
      // earlier section of it had keys.
      if (platform::UpperCase(It->Name) == Upper) return It->HasLines ? &*It : nullptr;
    }
    return nullptr;
  }

  std::optional<std::string> Value(std::string_view ASection, std::string_view AKey) const {
    const TSection* Section = Find(ASection);
    if (Section == nullptr) return std::nullopt;
    const auto It = Section->Values.find(platform::UpperCase(AKey));
    if (It == Section->Values.end()) return std::nullopt;
    return It->second;
  }

private:
  // Strips every byte up to and including space, so control characters count as blanks too.
  static std::string_view Trim(std::string_view AText) {
    while (!AText.empty() && static_cast<std::uint8_t>(AText.front()) <= ' ') AText.remove_prefix(1);
    while (!AText.empty() && static_cast<std::uint8_t>(AText.back()) <= ' ') AText.remove_suffix(1);
    return AText;
  }
  std::vector<TSection> FSections;
};

std::string SwapAsciiCase(std::string_view AText) {
  std::string Swapped(AText);
  for (char& Char : Swapped) {
    if (Char >= 'a' && Char <= 'z') {
      Char = static_cast<char>(Char - 'a' + 'A');
    } else if (Char >= 'A' && Char <= 'Z') {
      Char = static_cast<char>(Char - 'A' + 'a');
    }
  }
  return Swapped;
}

// Keeps ASCII bytes that are not letters; OR with 0x20 lower-cases any letter, so one range test
// covers both cases.
std::string AsciiNonLetters(std::string_view AText) {
  std::string Kept;
  for (const char Char : AText) {
    const auto Byte = static_cast<std::uint8_t>(Char);
    if (Byte < 0x80 && !((Byte | 0x20) >= 'a' && (Byte | 0x20) <= 'z')) Kept += Char;
  }
  return Kept;
}

// Hands the descriptor and the script from the fuzz input to LoadUpdateInfo under their fixed
// resource type and id, and any other lookup finds nothing. It holds views, so the input must
// outlive it.
class TBytesSource final : public package::TResourceSource {
public:
  TBytesSource(TInput ADescriptor, TInput AScript) : FDescriptor(ADescriptor), FScript(AScript) {}
  std::optional<package::TResourceBytes> FindResource(std::string_view AType,
                                                      int AId) const override {
    if (AType == package::DescriptorResourceType && AId == package::DescriptorResourceId) {
      return FDescriptor;
    }
    if (AType == package::ScriptResourceType && AId == package::ScriptResourceId) return FScript;
    return std::nullopt;
  }

private:
  TInput FDescriptor;
  TInput FScript;
};

bool IsBlank(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n'; }

// The cutter's terminator search the plain way: every top-level candidate compared in full.
std::size_t NaiveFindTerminator(std::string_view AText, std::size_t AFrom,
                                std::string_view ATerminator) {
  // An empty terminator never matches. Quotes and block comments are skipped whole, and an
  // unclosed one hides everything after it, giving npos; otherwise the result is the first
  // position where the terminator starts.
  if (ATerminator.empty()) return npos;
  for (std::size_t Pos = AFrom; Pos < AText.size();) {
    const char Char = AText[Pos];
    if (Char == '\'' || Char == '"') {
      const std::size_t Close = AText.find(Char, Pos + 1);
      if (Close == npos) return npos;
      Pos = Close + 1;
    } else if (Char == '/' && AText.substr(Pos).starts_with("/*")) {
      const std::size_t Close = AText.find("*/", Pos + 2);
      if (Close == npos) return npos;
      Pos = Close + 2;
    } else if (AText.substr(Pos).starts_with(ATerminator)) {
      return Pos;
    } else {
      ++Pos;
    }
  }
  return npos;
}

std::size_t LineOf(std::string_view AText, std::size_t APos) {
  // Counts the line feeds before APos, so text on the first line gets 1.
  return 1 + static_cast<std::size_t>(std::count(AText.begin(), AText.begin() + static_cast<std::ptrdiff_t>(APos), '\n'));
}

// Returns the third blank-separated word, or an empty view when there are fewer: for "SET TERM ^
// ;" that is ^.
std::string_view ThirdWord(std::string_view AText) {
  std::size_t Pos = 0;
  std::string_view Word;
  for (int I = 0; I < 3; ++I) {
    while (Pos < AText.size() && IsBlank(AText[Pos])) ++Pos;
    const std::size_t Start = Pos;
    while (Pos < AText.size() && !IsBlank(AText[Pos])) ++Pos;
    Word = AText.substr(Start, Pos - Start);
  }
  return Word;
}

bool IsLetter(char AChar) { return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z'); }
bool IsNameChar(char AChar) {
  return IsLetter(AChar) || (AChar >= '0' && AChar <= '9') || AChar == '_' || AChar == '$';
}

// Eight entries in a fixed order, which Properties returns as a span.
constexpr std::array<TProperty, 8> AllProperties = {{
    {"decode_text", &CheckDecodeText},
    {"split_lines", &CheckSplitLines},
    {"ini_file", &CheckIniFile},
    {"load_update_info", &CheckLoadUpdateInfo},
    {"split_text", &CheckSplitText},
    {"script_cutter", &CheckScriptCutter},
    {"colon_names", &CheckColonNames},
    {"database_header", &CheckDatabaseHeader},
}};

}  // namespace

std::span<const TProperty> Properties() { return AllProperties; }

void SetFailureHandler(TFailureHandler AHandler) { FailureHandler = AHandler; }

void CheckDecodeText(TInput AInput) {
  constexpr const char* Name = "decode_text";
  if (AInput.empty()) return;
  // The first byte's low bit chooses the locale and is not part of the text.
  const bool Utf8Locale = (AInput[0] & 1) != 0;
  UseLocale(Utf8Locale);
  const TInput Bytes = AInput.subspan(1);
  const std::string Text = package::DecodeText(Bytes);
  Require(IsValidUtf8(Text), Name, "the decoded text is not valid UTF-8");
  Require(Text.find('\0') == npos, Name, "the decoded text holds a NUL");
  // The class, the whole-text function and the piecewise callback form must agree byte for byte.
  Require(package::TDecodedText(Bytes).Text() == Text, Name, "TDecodedText differs from DecodeText");
  std::string Pieces;
  package::DecodeText(Bytes, [&](std::string_view APiece) { Pieces += APiece; });
  Require(Pieces == Text, Name, "the decoded pieces differ from the whole text");
  if (const std::optional<std::string> Expected = ExpectedDecoding(AsText(Bytes), Utf8Locale)) {
    Require(Text == *Expected, Name, "the decoded text differs from the reference decoding");
  } else {
    // Invalid UTF-8 in a UTF-8 locale: each bad sequence is replaced, but no ASCII character
    // may be swallowed by a replacement or made up from bad bytes.
    Require(AsciiOf(Text) == AsciiOf(UpToNul(AsText(Bytes))), Name,
            "replacing invalid sequences changed the ASCII characters");
  }
}

void CheckSplitLines(TInput AInput) {
  constexpr const char* Name = "split_lines";
  const std::string_view Text = AsText(AInput);
  const std::vector<std::string> Lines = package::SplitLines(Text);
  std::size_t Breaks = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // A line feed ends a line, and so does a carriage return not followed by one; "a\r\nb\rc"
    // counts 2 breaks plus an open last line, so 3 lines.
    if (Text[I] == '\n' || (Text[I] == '\r' && !(I + 1 < Text.size() && Text[I + 1] == '\n'))) ++Breaks;
  }
  const bool OpenLast = !Text.empty() && Text.back() != '\r' && Text.back() != '\n';
  Require(Lines.size() == Breaks + (OpenLast ? 1 : 0), Name, "wrong number of lines");
  for (const std::string& Line : Lines) {
    Require(Line.find_first_of("\r\n") == npos, Name, "a line holds a line break");
  }
  const std::string Joined = package::JoinLines(Lines);
  Require(package::NormalizeLineBreaks(Text) == Joined, Name,
          "NormalizeLineBreaks differs from JoinLines(SplitLines)");
  Require(package::SplitLines(Joined) == Lines, Name, "the joined lines split differently");
  auto WithoutBreaks = [](std::string_view AText) {
    std::string Kept;
    for (const char Char : AText) {
      if (Char != '\r' && Char != '\n') Kept += Char;
    }
    return Kept;
  };
  Require(WithoutBreaks(Joined) == WithoutBreaks(Text), Name, "text other than breaks changed");
  // Pieces cut where the input says: after every byte that is a multiple of 7.
  std::string Streamed;
  package::TLineBreakNormalizer Normalizer([&](std::string_view APiece) { Streamed += APiece; });
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // Cut points follow byte values, so the fuzzer decides where pieces split, including between a
    // carriage return and its line feed.
    if (static_cast<std::uint8_t>(Text[I]) % 7 == 0) {
      Normalizer.Append(Text.substr(Start, I + 1 - Start));
      Start = I + 1;
    }
  }
  Normalizer.Append(Text.substr(Start));
  Normalizer.Finish();
  Require(Streamed == Joined, Name, "normalizing in pieces differs from normalizing whole");
}

void CheckIniFile(TInput AInput) {
  constexpr const char* Name = "ini_file";
  const std::string_view Text = AsText(AInput);
  const package::TMemIniFile Ini(Text);
  const TReferenceIni Reference(Text);
  // Queries start with an empty name and the General/UpdTitle pair, then add each section alone
  // and each key in its own case and in swapped case.
  std::vector<std::pair<std::string, std::string>> Queries = {{"", ""}, {"General", "UpdTitle"}};
  std::size_t KeyCount = 0;
  for (const TReferenceIni::TSection& Section : Reference.Sections()) {
    Queries.emplace_back(Section.Name, "");
    for (const std::string& Key : Section.Keys) {
      // Folding must keep every ASCII character that is no letter: "=" made up from bytes that
      // are not UTF-8 would let a lookup find what no name=value line gave.
      Require(AsciiNonLetters(platform::UpperCase(Key)) == AsciiNonLetters(Key), Name,
              "case folding changed an ASCII character that is no letter");
      // Stops after 200 keys to bound the number of queries on large inputs.
      if (++KeyCount > 200) break;
      Queries.emplace_back(Section.Name, Key);
      Queries.emplace_back(SwapAsciiCase(Section.Name), SwapAsciiCase(Key));
    }
    if (KeyCount > 200) break;
  }
  // Trim strips a leading \x01 from every stored value, so no value read from the text can equal
  // this default.
  const std::string Default = "\x01<default>";
  for (const auto& [Section, Key] : Queries) {
    Require(Ini.SectionExists(Section) == (Reference.Find(Section) != nullptr), Name,
            "SectionExists disagrees with the reference");
    const std::optional<std::string> Expected = Reference.Value(Section, Key);
    Require(Ini.ReadString(Section, Key, Default) == Expected.value_or(Default), Name,
            "ReadString disagrees with the reference");
    const std::int32_t Number = Ini.ReadInteger(Section, Key, 77);
    // For integers only absence is checked, since a present key may or may not parse.
    Require(Expected.has_value() || Number == 77, Name, "ReadInteger read a key that is absent");
  }
}

void CheckLoadUpdateInfo(TInput AInput) {
  constexpr const char* Name = "load_update_info";
  // Byte 0 picks the locale, and bytes 1 and 2 give the descriptor length, low byte first, capped
  // at what is left. With 0x10 0x00 followed by ten bytes, the descriptor takes all ten and the
  // script is empty.
  if (AInput.size() < 3) return;
  UseLocale((AInput[0] & 1) != 0);
  const std::size_t DescriptorSize =
      std::min<std::size_t>(AInput[1] | static_cast<std::size_t>(AInput[2]) << 8, AInput.size() - 3);
  const TInput Descriptor = AInput.subspan(3, DescriptorSize);
  const TInput Script = AInput.subspan(3 + DescriptorSize);
  package::TUpdatePackage Package;
  // A package that does not load is not a finding; only loaded packages are checked.
  if (!package::LoadUpdateInfo(TBytesSource(Descriptor, Script), Package)) return;

  // The script as the loader cut it before it learned to cut while decoding.
  package::TStringArray Expected;
  package::SplitText(package::JoinLines(package::SplitLines(package::DecodeText(Script))),
                     "--block--", Expected);
  Require(Package.FScriptBlock == Expected, Name, "the script blocks differ from the reference");
  for (const std::string& Block : Package.FScriptBlock) {
    Require(IsValidUtf8(Block), Name, "a script block is not valid UTF-8");
  }
  const std::string DescriptorText = package::DecodeText(Descriptor);
  const TReferenceIni Ini(DescriptorText);
  const bool HasGeneral = Ini.Find("General") != nullptr;
  // The flag must say whether a [General] section with lines exists. The title falls back to
  // "<unknown>" and the description to empty.
  Require(Package.FGeneralUpdInfo == HasGeneral, Name, "the [General] flag is wrong");
  if (HasGeneral) {
    Require(Package.FUpdTitle == Ini.Value("General", "UpdTitle").value_or("<unknown>"), Name,
            "the title differs from the descriptor");
    Require(Package.FUpdDescription == Ini.Value("General", "UpdDescription").value_or(""), Name,
            "the description differs from the descriptor");
  }
  Require(!Package.FDBVerifTables.empty(), Name, "a usable package has no tables");
  // Each table name must equal the value of key t0, t1 and so on in [FromDBVerif], or be empty
  // where that key is missing.
  for (std::size_t I = 0; I < Package.FDBVerifTables.size(); ++I) {
    std::string Key = "t";
    Key += std::to_string(I);
    Require(Package.FDBVerifTables[I] == Ini.Value("FromDBVerif", Key).value_or(""), Name,
            "a table name differs from the descriptor");
  }
}

void CheckSplitText(TInput AInput) {
  constexpr const char* Name = "split_text";
  if (AInput.empty()) return;
  // The first byte modulo 16 gives the delimiter length, capped by the input: 0x13 gives a
  // three-byte delimiter taken from bytes 1 to 3.
  const std::size_t Length = std::min<std::size_t>(AInput[0] % 16, AInput.size() - 1);
  const std::string_view Delimiter = AsText(AInput.subspan(1, Length));
  const std::string_view Text = AsText(AInput.subspan(1 + Length));
  package::TStringArray Pieces = {"left over"};
  package::SplitText(Text, Delimiter, Pieces);
  Require(Pieces == ReferenceSplit(Text, Delimiter), Name, "the pieces differ from the reference");
  std::string Joined;
  for (std::size_t I = 0; I < Pieces.size(); ++I) {
    if (I > 0) Joined += Delimiter;
    Joined += Pieces[I];
    Require(Delimiter.empty() || Pieces[I].find(Delimiter) == npos, Name,
            "a piece still holds the delimiter");
  }
  Require(Joined == Text, Name, "the pieces joined with the delimiter are not the text");
}

void CheckScriptCutter(TInput AInput) {
  constexpr const char* Name = "script_cutter";
  if (AInput.empty()) return;
  // Length 0 falls back to ";", so a terminator taken from the input is one to seven bytes long.
  const std::size_t Length = std::min<std::size_t>(AInput[0] % 8, AInput.size() - 1);
  std::string Terminator = Length == 0 ? ";" : std::string(AsText(AInput.subspan(1, Length)));
  // The cutter and Text both look at this one normalized string, which lets statements be located
  // by pointer.
  const std::string Script = package::NormalizeLineBreaks(AsText(AInput.subspan(1 + Length)));
  const std::string_view Text = Script;
  package::TScriptCutter Cutter(Script, Terminator);
  std::size_t Done = 0;  // everything before it is accounted for
  // Each item must consume at least one character, so more than size + 1 items means the cutter is
  // not advancing.
  for (std::size_t Items = 0; Items <= Script.size() + 1; ++Items) {
    const package::TScriptItem Item = Cutter.Next();
    // What lies between two items may hold only blanks, whole comments and terminators; the
    // line of an item is that of the first thing after the last terminator there.
    std::size_t Pos = Done;
    std::size_t FirstSeen = npos;
    bool OpenComment = false;
    for (;;) {
      while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
      if (Pos == Text.size()) break;
      if (FirstSeen == npos) FirstSeen = Pos;
      if (Text.substr(Pos).starts_with("/*")) {
        const std::size_t Close = Text.find("*/", Pos + 2);
        if (Close == npos) {
          OpenComment = true;
          break;
        }
        Pos = Close + 2;
      } else if (!Terminator.empty() && Text.substr(Pos).starts_with(Terminator)) {
        Pos += Terminator.size();
        FirstSeen = npos;
      } else {
        break;
      }
    }
    if (std::holds_alternative<package::TScriptEnd>(Item)) {
      Require(Pos == Text.size() && !OpenComment, Name, "the cutter ended before the text did");
      return;
    }
    if (OpenComment) {
      const auto* Error = std::get_if<package::TScriptParseError>(&Item);
      Require(Error != nullptr && Error->Error == package::SInvalidComment, Name,
              "an open comment was not reported");
      // An open comment must be reported at the line where the skipped text starts, and then the
      // cutter must stop.
      Require(Error->LineIndex == LineOf(Text, FirstSeen), Name, "wrong line of an open comment");
      Require(std::holds_alternative<package::TScriptEnd>(Cutter.Next()), Name,
              "the cutter went on after an open comment");
      return;
    }
    Require(Pos < Text.size(), Name, "an item where only blanks and comments are left");
    std::string_view Statement;
    std::size_t LineIndex = 0;
    if (const auto* Found = std::get_if<package::TScriptStatement>(&Item)) {
      Statement = Found->Text;
      LineIndex = Found->LineIndex;
    } else {
      const auto& Error = std::get<package::TScriptParseError>(Item);
      Require(Error.Error == package::SInvalidStatement, Name, "an unexpected error");
      Statement = Error.SQLText;
      LineIndex = Error.LineIndex;
    }
    // Comparing data pointers checks that the statement is a view into Script starting exactly
    // after the skipped text.
    Require(Statement.data() == Text.data() + Pos, Name,
            "a statement does not begin where the skipped text ends: text lost or reordered");
    Require(LineIndex == LineOf(Text, FirstSeen), Name, "wrong line of a statement");
    // The statement must run to the first top-level terminator found by the naive search; without
    // one it takes the rest of the text, minus one trailing CR LF.
    const std::size_t End = NaiveFindTerminator(Text, Pos, Terminator);
    if (End == npos) {
      std::string_view Rest = Text.substr(Pos);
      if (Rest.ends_with("\r\n")) Rest.remove_suffix(2);
      Require(Statement == Rest, Name, "a statement without terminator is not the rest of the text");
      Done = Text.size();
    } else {
      Require(Statement.size() == End - Pos, Name, "a statement does not end at its terminator");
      Done = End + Terminator.size();
    }
    if (const auto* Found = std::get_if<package::TScriptStatement>(&Item);
        Found != nullptr && Found->Kind == package::TStatementKind::SetTerm) {
      // A SET TERM statement makes its third word the terminator for everything after it.
      Terminator = std::string(ThirdWord(Statement));
    }
    Require(Cutter.Terminator() == Terminator, Name, "the terminator in force is wrong");
  }
  Require(false, Name, "more items than characters");
}

void CheckColonNames(TInput AInput) {
  constexpr const char* Name = "colon_names";
  const std::string_view Text = AsText(AInput);
  // Walks both texts together. Where the input has a colon and the output a question mark, the
  // colon, a letter and the name characters after it are consumed; every other pair must match
  // byte for byte, so ":a1 x" may become "? x".
  const std::string Sent = package::ColonNamesToParameters(Text);
  // The result is the statement with some ":name" turned into "?" and nothing else changed.
  std::size_t In = 0;
  std::size_t Out = 0;
  while (In < Text.size() && Out < Sent.size()) {
    if (Text[In] == ':' && Sent[Out] == '?') {
      Require(In + 1 < Text.size() && IsLetter(Text[In + 1]), Name, "a colon without a name replaced");
      In += 2;
      while (In < Text.size() && IsNameChar(Text[In])) ++In;
      ++Out;
    } else {
      Require(Text[In] == Sent[Out], Name, "text other than a colon name changed");
      ++In;
      ++Out;
    }
  }
  Require(In == Text.size() && Out == Sent.size(), Name, "text lost or added");
}

void CheckDatabaseHeader(TInput AInput) {
  constexpr const char* Name = "database_header";
  const std::string_view Bytes = AsText(AInput);
  const std::optional<db::TDatabaseHeader> Header = db::ParseDatabaseHeader(Bytes);
  if (!Header) return;
  const std::uint32_t PageSize = Header->PageSize;
  // A power of two between 1024 and the read size: 4096 & 4095 is 0, while 3000 & 2999 is not.
  Require(PageSize >= 1024 && PageSize <= db::DatabaseHeaderReadSize && (PageSize & (PageSize - 1)) == 0,
          Name, "a page size no engine writes");
  Require(PageSize <= Bytes.size(), Name, "a header from fewer bytes than its page");
  const auto U16At = [&](std::size_t AOffset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(Bytes[AOffset]) |
                                      static_cast<std::uint8_t>(Bytes[AOffset + 1]) << 8);
  };
  // U16At reads low byte first: byte 0 must be 1, the page size sits at offset 16, and the
  // structure major with its top bit set sits at 18.
  Require(Bytes[0] == 1 && U16At(16) == PageSize, Name, "not read from a header page's own fields");
  Require(U16At(18) == (Header->Ods.Major | 0x8000), Name, "the structure is not the one stored");
  Require(Header->Ods.Major >= 10 && Header->Ods.Major <= 63, Name, "a structure outside the known range");

  // Nothing beyond the page counts, and the whole page is needed.
  const std::string_view Page = Bytes.substr(0, PageSize);
  Require(db::ParseDatabaseHeader(Page) == Header, Name, "bytes after the page changed the header");
  Require(!db::ParseDatabaseHeader(Page.substr(0, PageSize - 1)), Name, "a header from a cut page");

  // For a major above 13, only the page size and the major may be filled, and every other field
  // must keep its default.
  if (Header->Ods.Major > 13) {
    db::TDatabaseHeader Bare;
    Bare.PageSize = PageSize;
    Bare.Ods.Major = Header->Ods.Major;
    Require(*Header == Bare, Name, "fields read from a header whose layout is unknown");
    return;
  }
  const std::uint16_t Flags = U16At(42);
  // The bits under 0x0C00 select stalled (0x0400) or merge (0x0800), and a header with both set
  // must be refused.
  Require((Flags & 0x0C00) != 0x0C00, Name, "both backup states accepted");
  Require((Header->BackupLock == db::TBackupLockState::Stalled) == ((Flags & 0x0C00) == 0x0400) &&
              (Header->BackupLock == db::TBackupLockState::Merge) == ((Flags & 0x0C00) == 0x0800),
          Name, "the backup state is not the flags'");
  const db::TShutdownMode Shutdown[] = {db::TShutdownMode::Online, db::TShutdownMode::Multi,
                                        db::TShutdownMode::Full, db::TShutdownMode::Single};
  // Bit 0x80 adds 1 and bit 0x1000 adds 2 to the index, so both set gives Single and neither gives
  // Online.
  Require(Header->Shutdown == Shutdown[(Flags & 0x80 ? 1 : 0) | (Flags & 0x1000 ? 2 : 0)], Name,
          "the shutdown mode is not the flags'");

  // Every name is the data of one entry inside the page: no longer than a length byte allows,
  // found there, and all of them with their two bytes of type and length fit the page.
  std::vector<std::string> Names = Header->ContinuationFiles;
  // An empty difference file is not an entry and is left out.
  if (!Header->DifferenceFile.empty()) Names.push_back(Header->DifferenceFile);
  std::size_t Used = 0;
  for (const std::string& Stored : Names) {
    Require(Stored.size() <= 255, Name, "a name longer than an entry can hold");
    Require(Page.find(Stored, 96) != npos, Name, "a name that is not in the page");
    Used += 2 + Stored.size();
  }
  // Names are searched from offset 96, and each entry costs two bytes plus its data, so 96 plus
  // that sum must fit in the page.
  Require(96 + Used <= PageSize, Name, "more names than the page holds");
}

}  // namespace fuzz
