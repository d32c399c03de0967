// The program's command line with a package of its own: a first block that changes the database
// and a second whose one statement runs for minutes, so that the run can be stopped or killed in
// the middle of a statement; or, with UNATTENDED_CHILD_PACKAGE=russian, the package of Russian
// text in a comment and a literal (SRussianLiteralScript). UNATTENDED_CHILD_ITERATIONS=N makes the
// second block's loop N steps long (seconds, not minutes, for a whole check and update in a row).
// unattended_child [the program's options]
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/UnattendedRun.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "testsupport/PackagedUpdate.h"

int main(int argc, char** argv) {
  using namespace app;
  const char* Chosen = std::getenv("UNATTENDED_CHILD_PACKAGE");
  const bool Russian = Chosen != nullptr && std::string(Chosen) == "russian";
  const char* Iterations = std::getenv("UNATTENDED_CHILD_ITERATIONS");
  const std::string LongBlock =
      Iterations != nullptr ? testing::LongStatementBlock(std::stoull(Iterations)) : testing::LongStatementBlock();
  const testing::TMemoryResources Package(
      testsupport::EmbeddedDescriptor(),
      Russian ? testing::SRussianLiteralScript : testing::SChangeBlock + "--block--\r\n" + LongBlock);
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return RunCommandLine(ParseCommandLine(Arguments), {Package, argv[0], [] { return TLocaleTimeSettings{}; }});
}
