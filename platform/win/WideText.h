#pragma once

// For the Windows sources (platform/, the window): the border between the program's UTF-8 and the
// UTF-16 that the W functions take. Windows' own header stays out of here.

#include <string>
#include <string_view>

namespace platform::win {

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD (a path with one then names no file).
[[nodiscard]] std::wstring WidenUtf8(std::string_view AText);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string NarrowToUtf8(std::wstring_view AText);

// A path in UTF-8 as the file functions take it whatever its length: an absolute one
// (C:\..., \\server\share\...) as an extended-length path (\\?\C:\..., \\?\UNC\server\share\...),
// with '/' made '\' and the '.' and '..' parts resolved, which the system does not do for such
// paths; a relative one, or one prefixed already, only in UTF-16. What the user sees (the log,
// the boxes) keeps the path as given.
[[nodiscard]] std::wstring WidenToSystemPath(std::string_view APath);

// The absolute form that the system makes of APath before it opens anything: '.', '..' and
// doubled separators resolved, and a DOS device's name (NUL, CON, COM1) as \\.\NAME; empty when
// it cannot.
[[nodiscard]] std::wstring FullPathOf(const std::wstring& APath);

}  // namespace platform::win
