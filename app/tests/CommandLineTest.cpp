// Which command lines are the wizard's and which ask for the update without a window, and what
// the latter ask for.
#include <gtest/gtest.h>

#include "app/cli/CommandLine.h"

namespace app {
namespace {

struct TCase {
  std::vector<std::string> Arguments;
  TCommandKind Kind;
  std::string Database;
  TBackupAnswer Answer = TBackupAnswer::Keep;
  bool Restore = false;
  std::optional<std::string> Log = std::nullopt;
};

TEST(CommandLine, TellsTheWizardsFromTheUnattendedRunsAndReadsTheirOptions) {
  using enum TCommandKind;
  const TCase Cases[] = {
      {{}, Wizard, ""},
      {{"-debug"}, Wizard, ""},
      {{"-debug", "--database", "a.fdb"}, Wizard, ""},  // the wizard's switch first: its command line
      {{"-DEBUG", "--x"}, Wizard, ""},                  // in any letter case, as the wizard reads it
      {{"-reverse", "-platform", "offscreen"}, Wizard, ""},  // the toolkit's options stay the window's
      {{"a.fdb"}, Wizard, ""},
      {{"--database", "a.fdb"}, Unattended, "a.fdb"},
      {{"--database=C:\\Data\\a b.fdb", "--delete-backup", "--log=run.log"}, Unattended, "C:\\Data\\a b.fdb",
       TBackupAnswer::Delete, false, "run.log"},
      {{"--restore-interrupted", "--keep-backup", "--database", "a.fdb"}, Unattended, "a.fdb", TBackupAnswer::Keep, true},
      {{"--keep-backup", "--keep-backup", "--database", "a.fdb"}, Unattended, "a.fdb"},
      {{"--database", "a.fdb", "--help"}, Help, "a.fdb"},
      {{"/?"}, Help, ""},
      {{"--version"}, Version, ""},
      {{"--database", "a.fdb", "stray"}, Error, "a.fdb"},
      {{"--databases", "a.fdb"}, Error, ""},
      {{"--database="}, Error, ""},
      {{"--log", "x.log"}, Error, ""},
  };
  for (const TCase& Case : Cases) {
    std::string Shown;
    for (const std::string& Argument : Case.Arguments) {
      Shown += "[" + Argument + "]";
    }
    SCOPED_TRACE(Shown);
    const TCommandLine Line = ParseCommandLine(Case.Arguments);
    EXPECT_EQ(Line.FKind, Case.Kind) << Line.FError;
    EXPECT_EQ(Line.FError.empty(), Case.Kind != Error);
    if (Case.Kind == Unattended) {
      EXPECT_EQ(Line.FDatabase, Case.Database);
      EXPECT_EQ(Line.FBackupAnswer, Case.Answer);
      EXPECT_EQ(Line.FRestoreInterrupted, Case.Restore);
      EXPECT_EQ(Line.FLogFile, Case.Log);
    }
  }
}

}  // namespace
}  // namespace app
