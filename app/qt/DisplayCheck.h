#pragma once

#include <string>
#include <vector>

namespace app {

// What tells whether the window has a display to show on.
struct TDisplaySettings {
  std::string Display;         // DISPLAY: an X display
  std::string WaylandDisplay;  // WAYLAND_DISPLAY
  std::string Platform;        // QT_QPA_PLATFORM: the toolkit's platform, when one is asked for
};

// This process's, from its environment.
[[nodiscard]] TDisplaySettings ReadDisplaySettings();

// Whether the window can show: on a display that the environment or the toolkit's "-display"
// option names, or on a platform of the toolkit's that needs none, such as "offscreen", asked
// for by QT_QPA_PLATFORM or by the "-platform" option, which wins. AArguments: the command line
// without the program's own name. Without one the toolkit ends the program with an abort.
[[nodiscard]] bool HasDisplay(const TDisplaySettings& ASettings, const std::vector<std::string>& AArguments);

// The one line that says there is none, and how to update without the window.
[[nodiscard]] std::string NoDisplayMessage(const std::string& AProgramName);

}  // namespace app
