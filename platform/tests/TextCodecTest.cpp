#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The "C" locale's character set is ASCII: what it cannot hold must not vanish silently. Bytes
// that come in unreadable are marked as such; a character that cannot go out is refused by name.
TEST(TextCodec, MarksWhatCannotComeInAndRefusesWhatCannotGoOut) {
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(AnsiToUtf8("abc"), "abc");
  EXPECT_EQ(AnsiToUtf8("a\xE9z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(FindUndecodableByte("a\xE9z"), 1U);
  EXPECT_EQ(FindUndecodableByte("abc"), std::nullopt);
  EXPECT_EQ(Utf8ToAnsi("abc"), "abc");
  const auto Found = FindUnsendableCharacter("ab \xE2\x84\x96" "1");
  ASSERT_TRUE(Found.has_value());
  EXPECT_EQ(Found->Offset, 3U);
  EXPECT_EQ(Found->Character, "\xE2\x84\x96");
  try {
    (void)Utf8ToAnsi("a\xC3\xA9z");
    ADD_FAILURE() << "e acute went out in ASCII";
  } catch (const ETextNotConvertible& Error) {
    EXPECT_STREQ(Error.what(), "Символ «\xC3\xA9» (U+00E9) нельзя передать в кодировке ANSI_X3.4-1968");
  }
  // File names are bytes: they go as they are, whatever the locale.
  EXPECT_EQ(FileNameToAnsi("/базы/\xFF.fdb"), "/базы/\xFF.fdb");
  EXPECT_FALSE(FindUnsendableInFileName("/базы/\xFF.fdb").has_value());
}

TEST(TextCodec, DescribesACharacterOrTheByteThatIsNone) {
  EXPECT_EQ(DescribeCharacter("\xE2\x84\x96"), "«\xE2\x84\x96» (U+2116)");
  EXPECT_EQ(DescribeCharacter("\xF0\x9F\x98\x80"), "«\xF0\x9F\x98\x80» (U+1F600)");
  EXPECT_EQ(DescribeCharacter("\xFF"), "байт 0xFF");
}

// iconv's UTF-8 reader lets some of these through; each ill-formed sequence (its longest start
// of a well-formed one) must become one U+FFFD, so that no invalid UTF-8 leaves the decoder.
TEST(TextCodec, ReplacesEachIllFormedSequenceInAUtf8Locale) {
  const std::string R = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"a\xF4\x90\x80\x80z", "a" + R + R + R + R + "z"},  // above U+10FFFF
      {"\xC0\xBD", R + R},                                // overlong "="
      {"\xE0\x80\xAF", R + R + R},                       // overlong "/"
      {"\xED\xA0\x80", R + R + R},                       // surrogate
      {"\x80\xBF", R + R},                                // lone continuation bytes
      {"a\xE2\x82", "a" + R},                             // cut off at the end
      {"\xE2\x82z", R + "z"},                             // cut off before ASCII
      {"\xF0\x9F\x98", R},                               // four-byte form cut off
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R},     // five-byte form
      {"\xF4\x8F\xBF\xBF\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF"},  // valid limits
  };
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (const auto& [Bytes, Text] : Cases) {
    EXPECT_EQ(AnsiToUtf8(Bytes), Text) << testing::PrintToString(Bytes);
    EXPECT_EQ(AnsiToUtf8KeepsBytes(Bytes), Bytes == Text) << testing::PrintToString(Bytes);
  }
  std::setlocale(LC_ALL, "C");
}

TEST(TextCodec, PassesUtf8ThroughAUtf8Locale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ(AnsiToUtf8("база"), "база");
  EXPECT_EQ(AnsiToUtf8("a\xFFz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(Utf8ToAnsi("база"), "база");
  std::setlocale(LC_ALL, "C");
}

// The locale the environment names, except that plain ASCII is taken as UTF-8: under cron, a
// service or a bare remote shell the same package must send the same text as in the desktop.
TEST(TextCodec, TakesTheUsersLocaleAndPlainAsciiAsUtf8) {
  struct TCase {
    const char* LcAll;  // nullptr: unset, with LANG and LC_CTYPE unset too
    const char* Charset;
  };
  const TCase Cases[] = {
      {nullptr, "UTF-8"}, {"C", "UTF-8"}, {"POSIX", "UTF-8"}, {"C.UTF-8", "UTF-8"}, {"xx_NOWHERE.UTF-8", "UTF-8"},
  };
  const char* Names[] = {"LC_ALL", "LANG", "LC_CTYPE"};
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
  for (const char* Name : Names) {
    const char* Value = std::getenv(Name);
    Saved.emplace_back(Name, Value != nullptr ? std::optional<std::string>(Value) : std::nullopt);
  }
  for (const TCase& Case : Cases) {
    for (const char* Name : Names) unsetenv(Name);
    if (Case.LcAll != nullptr) setenv("LC_ALL", Case.LcAll, 1);
    std::setlocale(LC_ALL, "C");
    TakeUserLocale();
    EXPECT_EQ(LocaleCharset(), Case.Charset) << (Case.LcAll != nullptr ? Case.LcAll : "nothing set");
  }
  for (const auto& [Name, Value] : Saved) {
    if (Value) setenv(Name.c_str(), Value->c_str(), 1); else unsetenv(Name.c_str());
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace platform
