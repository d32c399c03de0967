#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "package/EmbeddedResources.h"
#include "package/UpdatePackage.h"

namespace testsupport {

// Whether this build embeds the update 1.2.1 that the program ships with. A build may embed
// another package (see DBUPDATE_PACKAGE_DIR); tests about what 1.2.1 in particular does to a
// database skip themselves then. The header needs the target to link package_resources.
[[nodiscard]] inline bool EmbedsUpdate121() {
  package::TUpdatePackage Package;
  return package::LoadUpdateInfo(package::EmbeddedResources(), Package) &&
         Package.FUpdTitle == "DataBase Struct Error Fixed (Version 1.2.1)" &&
         Package.FFromBDVer == package::TEBDataVaseVersion{1, 2, 1} &&
         Package.FToBDVer == package::TEBDataVaseVersion{1, 2, 1};
}

// The embedded package's descriptor as its text: for packages of the tests' own scripts that a
// demo database passes the checks of.
[[nodiscard]] inline std::string EmbeddedDescriptor() {
  const auto Bytes = package::EmbeddedResources().FindResource(package::DescriptorResourceType,
                                                               package::DescriptorResourceId);
  return {Bytes->begin(), Bytes->end()};
}

// A script text on one line, to compare blocks whatever their line breaks: its line breaks as
// \n, CRs and the blanks and breaks at either end dropped.
[[nodiscard]] inline std::string ScriptOnOneLine(std::string_view AText) {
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

// The embedded script's blocks, cut by the tests themselves and not by the loader under test: on
// the lines that are the separator and nothing else, each block's lines ended by LF (CRs
// dropped). A text in an 8-bit or UTF-8 encoding, as the packages are.
[[nodiscard]] inline std::vector<std::string> PackageScriptBlocks() {
  const auto Bytes = package::EmbeddedResources().FindResource(package::ScriptResourceType,
                                                               package::ScriptResourceId);
  std::string Text(Bytes->begin(), Bytes->end());
  if (Text.starts_with("\xEF\xBB\xBF")) {
    Text.erase(0, 3);
  }
  std::istringstream Lines(Text);
  std::vector<std::string> Blocks(1);
  for (std::string Line; std::getline(Lines, Line);) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    if (Line == "--block--") {
      Blocks.emplace_back();
    } else {
      Blocks.back() += Line + "\n";
    }
  }
  return Blocks;
}

inline constexpr const char* SAboutUpdate121 =
    "this test is about the update 1.2.1, and this build embeds another package";

}  // namespace testsupport
