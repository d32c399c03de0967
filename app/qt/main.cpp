#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

#include "app/cli/UnattendedRun.h"
#include "app/qt/LocaleSettings.h"
#include "app/qt/ufrmMainWindow.h"
#include "package/EmbeddedResources.h"

// The window, unless the command line asks for the update without one: that needs no display,
// and so no application object of the toolkit.
int main(int argc, char** argv) {
  const std::vector<std::string> Arguments(argv + std::min(argc, 1), argv + argc);
  const app::TCommandLine CommandLine = app::ParseCommandLine(Arguments);
  if (CommandLine.FKind == app::TCommandKind::Wizard) {
    return app::RunProgram(argc, argv, package::EmbeddedResources());
  }
  return app::RunCommandLine(CommandLine, {package::EmbeddedResources(), argc > 0 ? argv[0] : "dbupdate",
                                           [] { return app::ReadTimeSettings(QLocale::system()); }});
}
