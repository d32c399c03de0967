#include "platform/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <optional>
#include <stdexcept>

#include "platform/Utf8.h"

namespace platform {
namespace {

class TIconv {
public:
  TIconv(const std::string& AFrom, const std::string& ATo)
      : FHandle(iconv_open(ATo.c_str(), AFrom.c_str())) {
    if (FHandle == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("No conversion from " + AFrom + " to " + ATo);
    }
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  ~TIconv() { iconv_close(FHandle); }

  // Converts the whole input. An input sequence that does not convert is replaced by AReplacement
  // and skipped (one byte, or one whole character when the input is UTF-8); without a
  // replacement the conversion ends there. Gives the offset of the first such sequence.
  std::optional<std::size_t> Convert(std::string_view AInput, std::optional<std::string_view> AReplacement,
                                     bool AInputIsUtf8, const TTextSink& ASink) {
    char* In = const_cast<char*>(AInput.data());
    size_t InLeft = AInput.size();
    std::optional<std::size_t> FirstFailure;
    char Buffer[4096];
    while (InLeft > 0) {
      char* Out = Buffer;
      size_t OutLeft = sizeof Buffer;
      const size_t Result = iconv(FHandle, &In, &InLeft, &Out, &OutLeft);
      if (Out != Buffer) {
        ASink(std::string_view(Buffer, static_cast<size_t>(Out - Buffer)));
      }
      if (Result != static_cast<size_t>(-1)) {
        break;
      }
      if (errno == E2BIG) {
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut off at the end of the input.
      if (!FirstFailure) {
        FirstFailure = static_cast<std::size_t>(In - AInput.data());
      }
      if (!AReplacement) {
        break;
      }
      ASink(*AReplacement);
      do {
        ++In;
        --InLeft;
      } while (AInputIsUtf8 && InLeft > 0 && (static_cast<unsigned char>(*In) & 0xC0) == 0x80);
      iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    }
    return FirstFailure;
  }

private:
  iconv_t FHandle;
};

bool IsUtf8(const std::string& ACharset) { return ACharset == "UTF-8" || ACharset == "utf8"; }

// The names the C library gives plain ASCII ("ANSI_X3.4-1968" for "C" and "POSIX").
bool IsPlainAscii(const std::string& ACharset) {
  return ACharset == "ANSI_X3.4-1968" || ACharset == "ASCII" || ACharset == "US-ASCII";
}

bool IsAscii(std::string_view ABytes) {
  for (const char Byte : ABytes) {
    if (static_cast<unsigned char>(Byte) >= 0x80) return false;
  }
  return true;
}

// Whether the character set reads every ASCII byte as itself, asked of iconv rather than
// assumed, since some sets put other characters there.
bool KeepsAscii(const std::string& ACharset) {
  std::string Ascii;
  for (int Byte = 0; Byte < 0x80; ++Byte) Ascii += static_cast<char>(Byte);
  std::string Converted;
  (void)TIconv(ACharset, "UTF-8").Convert(Ascii, ReplacementCharacter, false,
                                          [&](std::string_view APiece) { Converted += APiece; });
  return Converted == Ascii;
}

}  // namespace

std::string LocaleCharset() { return nl_langinfo(CODESET); }

void AnsiToUtf8(std::string_view ABytes, const TTextSink& ASink) {
  const std::string Charset = LocaleCharset();
  if (IsUtf8(Charset)) {
    // Checked rather than converted: iconv's own UTF-8 decoder lets sequences through that are
    // not UTF-8 (code points above U+10FFFF among them).
    ReplaceIllFormedUtf8(ABytes, ASink);
  } else {
    (void)TIconv(Charset, "UTF-8").Convert(ABytes, ReplacementCharacter, false, ASink);
  }
}

std::optional<std::size_t> FindUndecodableByte(std::string_view ABytes) {
  const std::string Charset = LocaleCharset();
  if (IsUtf8(Charset)) {
    return FindIllFormedUtf8(ABytes);
  }
  return TIconv(Charset, "UTF-8").Convert(ABytes, std::nullopt, false, [](std::string_view) {});
}

bool AnsiToUtf8KeepsBytes(std::string_view ABytes) {
  const std::string Charset = LocaleCharset();
  if (IsUtf8(Charset)) return IsWellFormedUtf8(ABytes);
  return IsAscii(ABytes) && KeepsAscii(Charset);
}

namespace {

// AText in the locale's character set, handed to ASink; the first character the set lacks ends it.
std::optional<TUnsendableCharacter> EncodeInLocale(std::string_view AText, const TTextSink& ASink) {
  const std::string Charset = LocaleCharset();
  if (IsUtf8(Charset)) {
    ASink(AText);
    return std::nullopt;
  }
  const auto Failed = TIconv("UTF-8", Charset).Convert(AText, std::nullopt, true, ASink);
  if (!Failed) {
    return std::nullopt;
  }
  return TUnsendableCharacter{*Failed, std::string(Utf8CharacterAt(AText, *Failed))};
}

}  // namespace

std::optional<TUnsendableCharacter> FindUnsendableCharacter(std::string_view AText) {
  return EncodeInLocale(AText, [](std::string_view) {});
}

std::string Utf8ToAnsi(std::string_view AText) {
  std::string Output;
  Output.reserve(AText.size());
  if (const auto Failed = EncodeInLocale(AText, [&](std::string_view APiece) { Output += APiece; })) {
    throw ETextNotConvertible(*Failed);
  }
  return Output;
}

std::string FileNameToAnsi(std::string_view APath) { return std::string(APath); }

std::optional<TUnsendableCharacter> FindUnsendableInFileName(std::string_view /*APath*/) { return std::nullopt; }

void TakeUserLocale() {
  // Left as it was ("C") when the environment names a locale the system lacks.
  (void)std::setlocale(LC_ALL, "");
  if (IsPlainAscii(LocaleCharset()) && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    (void)std::setlocale(LC_CTYPE, "C.utf8");
  }
}

}  // namespace platform
