#pragma once

#include <string>
#include <string_view>

namespace app::testing {

// What the crash child writes on standard error just before it kills itself, followed by where
// it was.
inline constexpr std::string_view SReachedPrefix = "reached: ";

// A script text on one line, as the crash child tells it: its line breaks as \n, CRs and the
// blanks and breaks at either end dropped.
inline std::string OneLine(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\r' || AText.front() == '\n')) {
    AText.remove_prefix(1);
  }
  std::string Line;
  for (const char Char : AText) {
    if (Char == '\n') {
      Line += "\\n";
    } else if (Char != '\r') {
      Line += Char;
    }
  }
  std::size_t End = Line.size();
  while (End > 0) {
    if (Line[End - 1] == ' ') {
      --End;
    } else if (End >= 2 && Line.compare(End - 2, 2, "\\n") == 0) {
      End -= 2;
    } else {
      break;
    }
  }
  return Line.substr(0, End);
}

}  // namespace app::testing
