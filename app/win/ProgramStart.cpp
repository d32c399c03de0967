// The program's start: the client library first, then the window until the application ends.

#include "app/win/ufrmMainWindowParts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/ApplicationErrors.h"
#include "platform/Exception.h"
#include "platform/win/ProgramFile.h"

namespace app {
namespace {

using win::Widen;

std::string FileNameOf(const std::string& APath) {
  const std::size_t Slash = APath.find_last_of("\\/");
  return Slash == std::string::npos ? APath : APath.substr(Slash + 1);
}

}  // namespace

int RunWindow(TWizardEnvironment AEnvironment) {
  TfrmMainWindow Window(std::move(AEnvironment));
  if (Window.Terminated()) {
    return 0;
  }
  return Window.Run();
}

int RunWizard(const TStartOptions& AOptions) {
  std::shared_ptr<const db::TIBClientLibrary> Library;
  try {
    Library = db::TIBClientLibrary::Load(AOptions.ClientLibraryNames);
  } catch (const platform::EError& Error) {
    // Nothing of the wizard exists yet: the last-resort display of the run-time library.
    const std::string Text =
        ApplicationErrorText(Error.ClassName(), FileNameOf(AOptions.ExecutablePath),
                             reinterpret_cast<std::uintptr_t>(&RunWizard), Error.what());
    MessageBoxW(nullptr, Widen(Text).c_str(), Widen(ApplicationErrorCaption).c_str(), MB_OK | MB_ICONERROR);
    return 1;
  }
  return RunWindow(
      TWizardEnvironment{AOptions.Resources, std::move(Library), AOptions.Arguments, AOptions.ExecutablePath});
}

int RunProgram(const package::TResourceSource& AResources) {
  return RunWizard(TStartOptions{AResources, platform::win::CommandLineArguments(), platform::win::ExecutablePath()});
}

}  // namespace app
