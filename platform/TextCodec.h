#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace platform {

// Inside the program text is UTF-8. The outside world of an unmarked text (embedded package
// texts, the database client library with connection character set NONE) speaks the 8-bit
// character set of the user's locale; these functions cross that border.

// Receives a converted text piece by piece; a piece is valid only during the call.
using TTextSink = std::function<void(std::string_view)>;

// Bytes in the locale's character set to UTF-8. What does not convert becomes U+FFFD: a byte in
// an 8-bit set; in a UTF-8 locale each ill-formed sequence (its longest start of a well-formed
// one, or a single byte), so that no invalid UTF-8 ever passes.
[[nodiscard]] std::string AnsiToUtf8(std::string_view ABytes);
void AnsiToUtf8(std::string_view ABytes, const TTextSink& ASink);

// The offset of the first byte that AnsiToUtf8 would replace with U+FFFD, if any: text that
// cannot be read whole.
[[nodiscard]] std::optional<std::size_t> FindUndecodableByte(std::string_view ABytes);

// True when AnsiToUtf8 would give ABytes back unchanged, so that a caller may keep the bytes
// instead of a converted copy.
[[nodiscard]] bool AnsiToUtf8KeepsBytes(std::string_view ABytes);

// A character of a UTF-8 text that the locale's character set lacks: it cannot go out in that
// set, and no stand-in ("?", a look-alike) may take its place.
struct TUnsendableCharacter {
  std::size_t Offset = 0;  // in bytes, into the text
  std::string Character;   // the character's own bytes, or the one byte that begins no character
};

// The first character of AText that Utf8ToAnsi cannot convert, if any.
[[nodiscard]] std::optional<TUnsendableCharacter> FindUnsendableCharacter(std::string_view AText);

// The character for a person: "«№» (U+2116)", or "байт 0xFF" for a byte that is no character.
[[nodiscard]] std::string DescribeCharacter(std::string_view ACharacter);

// Thrown where a text would have to lose a character to go out in the locale's character set.
class ETextNotConvertible : public EError {
public:
  explicit ETextNotConvertible(const TUnsendableCharacter& ACharacter);
  [[nodiscard]] std::string ClassName() const override { return "ETextNotConvertible"; }
};

// UTF-8 to the locale's character set, every character kept: throws ETextNotConvertible at the
// first one the set lacks.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view AText);

// A file name as the database client library takes it. On Linux file names are bytes, so they go
// as the user gave them; on Windows in the ANSI code page, as Utf8ToAnsi gives them.
[[nodiscard]] std::string FileNameToAnsi(std::string_view APath);

// The first character of a file name that FileNameToAnsi cannot convert, if any.
[[nodiscard]] std::optional<TUnsendableCharacter> FindUnsendableInFileName(std::string_view APath);

// Sets the program's locale from the user's environment, once, before any text is decoded or
// converted; the window and the command line both start with it. On Linux a locale whose
// character set is plain ASCII ("C", "POSIX", no LANG at all, as under cron, services and many
// remote shells) is taken as UTF-8 for its characters, as current systems do, so that one package
// sends the same text whoever runs it and wherever. On Windows every program of the user has the
// same ANSI code page, window or console, and there is nothing to take.
void TakeUserLocale();

// The name of the locale's character set as iconv knows it ("UTF-8", "CP1251", ...).
[[nodiscard]] std::string LocaleCharset();

}  // namespace platform
