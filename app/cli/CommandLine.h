#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Program.h"

namespace app {

// What the program was asked to do by its command line.
enum class TCommandKind {
  Wizard,      // no option of the command line: the window, as always
  Unattended,  // --database: the update without a window
  Help,
  Version,
  Error,       // a command line that cannot be followed; FError says why
};

// The answer the unattended run gives to the question whether to delete the backup.
enum class TBackupAnswer { Keep, Delete };

struct TCommandLine {
  TCommandKind FKind = TCommandKind::Wizard;
  std::string FDatabase;
  TBackupAnswer FBackupAnswer = TBackupAnswer::Keep;  // nothing is deleted that nobody asked to delete
  bool FRestoreInterrupted = false;
  bool FCheck = false;  // the run's steps on a copy; the database is not changed
  std::optional<std::string> FLogFile;
  // Where the run's report goes: a file, or "-" for the standard output.
  std::optional<std::string> FReportFile;
  std::string FError;  // one line, for TCommandKind::Error
};

// Reads the arguments (without the program's own name). The command line is the wizard's when
// "-debug", in any letter case, comes first (the wizard's own switch) or when no argument is an option of ours
// (begins with "--", or is "/?"): the window ignores what it does not know, as it always has.
[[nodiscard]] TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments);

// The report's file name that stands for the standard output.
inline constexpr const char* SStandardOutputName = "-";

// The usage line, the options and the exit statuses, for --help.
[[nodiscard]] std::string HelpText(const std::string& AProgramName);
// The line that follows an error: how to call the program.
[[nodiscard]] std::string UsageLine(const std::string& AProgramName);

}  // namespace app
