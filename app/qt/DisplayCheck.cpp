#include "app/qt/DisplayCheck.h"

#include <cstdlib>
#include <string_view>

#include "app/Texts.h"

namespace app {
namespace {

std::string Variable(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value != nullptr ? Value : "";
}

// The toolkit reads its options with one dash or two.
bool IsToolkitOption(std::string_view AArgument, std::string_view AName) {
  if (AArgument.starts_with("--")) {
    AArgument.remove_prefix(1);
  }
  return AArgument.starts_with('-') && AArgument.substr(1) == AName;
}

// The toolkit's platforms that show on an X or a Wayland display; its own default is one of
// them. A name may carry options after a colon.
bool ShowsOnADisplay(std::string_view APlatform) {
  const std::string_view Name = APlatform.substr(0, APlatform.find(':'));
  return Name.empty() || Name.starts_with("xcb") || Name.starts_with("wayland");
}

}  // namespace

TDisplaySettings ReadDisplaySettings() {
  return {Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("QT_QPA_PLATFORM")};
}

bool HasDisplay(const TDisplaySettings& ASettings, const std::vector<std::string>& AArguments) {
  std::string Platform = ASettings.Platform;
  bool DisplayGiven = !ASettings.Display.empty() || !ASettings.WaylandDisplay.empty();
  for (std::size_t Index = 0; Index + 1 < AArguments.size(); ++Index) {
    if (IsToolkitOption(AArguments[Index], "platform")) {
      Platform = AArguments[++Index];
    } else if (IsToolkitOption(AArguments[Index], "display")) {
      DisplayGiven = true;
      ++Index;
    }
  }
  if (DisplayGiven) {
    return true;
  }
  // Platforms separated by ";" are tried in turn: one that needs no display will do.
  std::string_view Rest = Platform;
  for (;;) {
    const std::size_t End = Rest.find(';');
    if (!ShowsOnADisplay(Rest.substr(0, End))) {
      return true;
    }
    if (End == std::string_view::npos) {
      return false;
    }
    Rest.remove_prefix(End + 1);
  }
}

std::string NoDisplayMessage(const std::string& AProgramName) {
  std::string Line = AProgramName;
  Line.append(": ").append(texts::SNoDisplay).append(AProgramName).append(texts::SDatabaseOptionUsage);
  return Line;
}

}  // namespace app
