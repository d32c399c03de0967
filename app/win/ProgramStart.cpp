// The program's start: the client library first, then the window until the application ends.

#include "app/win/ufrmMainWindowParts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/ApplicationErrors.h"
#include "app/ClientLibraryStart.h"
#include "app/Texts.h"
#include "db/ClientLibrarySearch.h"
#include "db/IBErrors.h"
#include "platform/Exception.h"
#include "platform/FileOperations.h"
#include "platform/TextCodec.h"
#include "platform/win/FirebirdInstances.h"
#include "platform/win/ProgramFile.h"

namespace app {
namespace {

using win::Widen;

std::string FileNameOf(const std::string& APath) { return platform::SplitPath(APath).FileName; }

}  // namespace

int RunWindow(TWizardEnvironment AEnvironment) {
  TfrmMainWindow Window(std::move(AEnvironment));
  if (Window.Terminated()) {
    return 0;
  }
  return Window.Run();
}

int RunWizard(const TStartOptions& AOptions) {
  platform::TakeUserLocale();
  TClientLibraryStart Client = StartClientLibrary(AOptions.ClientLibraryNames, FileNameOf(AOptions.ExecutablePath),
                                                  reinterpret_cast<std::uintptr_t>(&RunWizard));
  if (!Client.Library) {
    // Nothing of the wizard exists yet: the last-resort display of the run-time library.
    std::string Text = Client.ErrorText;
    // A library of the other bitness is the one mistake the user can mend at once.
    if (Client.BitnessAdvice) {
      Text.append(*Client.BitnessAdvice).append("\r\n");
    }
    MessageBoxW(nullptr, Widen(Text).c_str(), Widen(texts::SApplicationErrorCaption).c_str(), MB_OK | MB_ICONERROR);
    return 1;
  }
  return RunWindow(
      TWizardEnvironment{AOptions.Resources, std::move(Client.Library), AOptions.Arguments, AOptions.ExecutablePath});
}

std::vector<std::string> ProgramClientLibraryNames(const std::string& AExecutablePath) {
  return db::WindowsClientLibraryCandidates(platform::SplitPath(AExecutablePath).Folder,
                                            platform::win::FirebirdInstanceFolders(), sizeof(void*) == 4);
}

int RunProgram(const package::TResourceSource& AResources) {
  const std::string ExecutablePath = platform::win::ExecutablePath();
  return RunWizard(TStartOptions{AResources, platform::win::CommandLineArguments(), ExecutablePath,
                                 ProgramClientLibraryNames(ExecutablePath)});
}

}  // namespace app
