#include "app/cli/UnattendedRun.h"
#include "app/win/LocaleSettings.h"
#include "app/win/ufrmMainWindow.h"
#include "package/EmbeddedResources.h"
#include "platform/win/ProgramFile.h"

// The command line and the executable's path come from Windows itself, in UTF-16. The window,
// unless the command line asks for the update without one.
int main() {
  const app::TCommandLine CommandLine = app::ParseCommandLine(platform::win::CommandLineArguments());
  if (CommandLine.FKind == app::TCommandKind::Wizard) {
    return app::RunProgram(package::EmbeddedResources());
  }
  const std::string ExecutablePath = platform::win::ExecutablePath();
  return app::RunCommandLine(CommandLine, {package::EmbeddedResources(), ExecutablePath, app::win::ReadUserTimeSettings,
                                           app::ProgramClientLibraryNames(ExecutablePath)});
}
