/*
 * Checks, decodes and encodes UTF-8 by the Unicode table of well-formed sequences. RuleOf turns a
 * lead byte into a sequence length and the range its second byte must fall in, and MatchingLength
 * counts how many bytes from a position agree with that rule. The public functions read that count
 * two ways: the full length means a well-formed character, and anything shorter is the maximal
 * subpart that one U+FFFD replaces. ReplaceIllFormedUtf8 hands the well-formed runs between
 * replacements to the sink as views into the text.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace platform {
namespace {

struct TLeadRule {
  // Low and High default to the plain continuation range, which every later byte must also fall
  // in.
  std::size_t Length = 0;  // 0: the byte begins no sequence
  std::uint8_t Low = 0x80;  // the range the second byte must fall in
  std::uint8_t High = 0xBF;
};

// The narrowed second-byte ranges are what rule out overlong forms, surrogates and characters
// above U+10FFFF; every later byte is a plain continuation byte.
TLeadRule RuleOf(std::uint8_t ALead) {
  // For ASCII the range is never read, as MatchingLength returns at once for a length of 1.
  if (ALead < 0x80) return {1, 0, 0};
  if (ALead >= 0xC2 && ALead <= 0xDF) return {2, 0x80, 0xBF};
  if (ALead == 0xE0) return {3, 0xA0, 0xBF};
  if (ALead == 0xED) return {3, 0x80, 0x9F};
  if (ALead >= 0xE1 && ALead <= 0xEF) return {3, 0x80, 0xBF};
  if (ALead == 0xF0) return {4, 0x90, 0xBF};
  if (ALead == 0xF4) return {4, 0x80, 0x8F};
  if (ALead >= 0xF1 && ALead <= 0xF3) return {4, 0x80, 0xBF};
  // Continuation bytes and every other lead byte the table does not list begin no sequence.
  return {};
}

std::uint8_t ByteAt(std::string_view AText, std::size_t APos) {
  return static_cast<std::uint8_t>(AText[APos]);
}

// How many bytes from APos agree with the lead byte's rule, up to its full length.
std::size_t MatchingLength(std::string_view AText, std::size_t APos, const TLeadRule& ARule) {
  if (ARule.Length <= 1) return ARule.Length;
  std::size_t Length = 1;
  // Example: "\xE0\x80" fails the narrowed 0xA0 to 0xBF range, so only 1 byte matches; "\xE2\x82"
  // at the text's end matches 2 of 3.
  if (APos + 1 < AText.size() && ByteAt(AText, APos + 1) >= ARule.Low &&
      ByteAt(AText, APos + 1) <= ARule.High) {
    ++Length;
    while (Length < ARule.Length && APos + Length < AText.size() &&
           (ByteAt(AText, APos + Length) & 0xC0) == 0x80) {
      ++Length;
    }
  }
  return Length;
}

}  // namespace

// Picks the form by ACode's range, with no check of the value: U+20AC gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

std::size_t WellFormedUtf8Length(std::string_view AText, std::size_t APos) {
  // APos must lie inside AText, as ByteAt does no bounds check.
  const TLeadRule Rule = RuleOf(ByteAt(AText, APos));
  return Rule.Length != 0 && MatchingLength(AText, APos, Rule) == Rule.Length ? Rule.Length : 0;
}

std::size_t IllFormedUtf8Length(std::string_view AText, std::size_t APos) {
  const TLeadRule Rule = RuleOf(ByteAt(AText, APos));
  // A byte that begins no sequence still counts as 1, so a caller that skips by this length always
  // moves on.
  return Rule.Length == 0 ? 1 : MatchingLength(AText, APos, Rule);
}

char32_t DecodeUtf8(std::string_view AText, std::size_t APos, std::size_t ALength) {
  // Indexed by ALength, which must be 1 to 4. Example: for 0xE2 0x82 0xAC the lead gives 0x02,
  // then (0x02 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  static constexpr std::uint8_t LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t Code = ByteAt(AText, APos) & LeadMask[ALength];
  for (std::size_t I = 1; I < ALength; ++I) {
    Code = Code << 6 | (ByteAt(AText, APos + I) & 0x3Fu);
  }
  return Code;
}

std::string_view Utf8CharacterAt(std::string_view AText, std::size_t APos) {
  const std::size_t Length = WellFormedUtf8Length(AText, APos);
  return AText.substr(APos, Length == 0 ? 1 : Length);
}

std::optional<std::size_t> FindIllFormedUtf8(std::string_view AText) {
  for (std::size_t Pos = 0; Pos < AText.size();) {
    const std::size_t Length = WellFormedUtf8Length(AText, Pos);
    if (Length == 0) return Pos;
    Pos += Length;
  }
  return std::nullopt;
}

bool IsWellFormedUtf8(std::string_view AText) { return !FindIllFormedUtf8(AText); }

void ReplaceIllFormedUtf8(std::string_view AText, const std::function<void(std::string_view)>& ASink) {
  std::size_t RunStart = 0;
  std::size_t Pos = 0;
  while (Pos < AText.size()) {
    // ASCII is taken byte by byte without looking up a rule.
    if (static_cast<unsigned char>(AText[Pos]) < 0x80) {
      ++Pos;
      continue;
    }
    if (const std::size_t Length = WellFormedUtf8Length(AText, Pos); Length != 0) {
      Pos += Length;
      continue;
    }
    // The pending well-formed run goes out before the replacement, so the pieces keep the text's
    // order.
    if (Pos > RunStart) ASink(AText.substr(RunStart, Pos - RunStart));
    ASink(ReplacementCharacter);
    // Example: "\xE2\x82A" gives one U+FFFD for its 2 bytes, and 'A' begins the next run.
    Pos += IllFormedUtf8Length(AText, Pos);
    RunStart = Pos;
  }
  // Hands on the run left after the last replacement, or the whole text when there was none.
  if (Pos > RunStart) ASink(AText.substr(RunStart, Pos - RunStart));
}

}  // namespace platform
