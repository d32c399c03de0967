// What the program tells its callers whichever way it runs, window or command line.
#pragma once

#include <string>

namespace app {

// The program's exit statuses, the window's and the command line's: installers and scripts test
// them, so they never change.
enum class TExitStatus : int {
  Updated = 0,
  CannotStart = 1,          // the client library or the update package cannot be used
  BadCommandLine = 2,
  NothingDone = 3,          // the database was refused or could not be backed up; unchanged
  Failed = 4,               // the update failed and the backup was put back; unchanged
  NotRestored = 5,          // the update failed and the backup could not be put back
  PendingRun = 6,           // an interrupted update waits to be put right; nothing touched
  Stopped = 7,              // stopped from outside; the database as it was
  InterruptedRestored = 8,  // --restore-interrupted put the interrupted update's backup back
  NoDisplay = 9,            // the wizard was asked for, and there is no display to show its window on
  CheckFailed = 10,         // --check: the update would end with script errors; nothing changed
};

// The program's file name, without its folder, for its messages; "dbupdate" when there is none.
[[nodiscard]] std::string ProgramName(const std::string& AExecutablePath);

}  // namespace app
