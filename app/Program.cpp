/*
 * Takes the file-name part of the executable path; an empty one gives "dbupdate".
 */
#include "app/Program.h"

#include "platform/FileOperations.h"

namespace app {

std::string ProgramName(const std::string& AExecutablePath) {
  const std::string Name = platform::SplitPath(AExecutablePath).FileName;
  return Name.empty() ? std::string("dbupdate") : Name;
}

}  // namespace app
