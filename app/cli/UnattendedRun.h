#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/RunReport.h"
#include "app/UpdateLog.h"
#include "db/IBDatabase.h"
#include "package/UpdatePackage.h"
#include "platform/FileOperations.h"
#include "platform/LocalTime.h"

namespace app {

// Where the unattended run's text goes.
class TUnattendedOutput {
public:
  virtual ~TUnattendedOutput() = default;
  // A line of the update log, with its time stamp.
  virtual void WriteLogLine(std::string_view ALine) = 0;
  // What the window would show in a box, on one line.
  virtual void WriteMessage(std::string_view ALine) = 0;
};

// What the unattended run is started with; the rest of the wizard's environment is its own.
struct TUnattendedEnvironment {
  const package::TResourceSource& Resources;
  std::string ExecutablePath;
  // The user's regional settings for the log's time stamps, as the window would read them.
  std::function<TLocaleTimeSettings()> ReadTimeSettings;
  std::vector<std::string> ClientLibraryNames = db::ClientLibraryNames;
  std::function<platform::TLocalDateTime()> Clock = platform::GetLocalDateTime;
  std::shared_ptr<platform::TFileOperations> FileOperations = std::make_shared<platform::TSystemFileOperations>();
};

// The update run on ACommandLine's database, without a window: what the window would show is
// printed, and its questions are answered from the command line.
// A stop asked for through AStop ends it the way Cancel does in the window. Gives the exit status;
// AFacts, when given, gets what the run's report tells.
[[nodiscard]] TExitStatus RunUnattended(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                                        TUnattendedOutput& AOutput, std::stop_token AStop = {},
                                        TReportFacts* AFacts = nullptr);

// The program's command line when it is not the wizard's (see ParseCommandLine): help, version,
// errors, or the unattended run with the console, the --log file and the requests to stop from
// outside. Gives the program's exit status.
[[nodiscard]] int RunCommandLine(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment);

}  // namespace app
