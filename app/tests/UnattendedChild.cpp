// The program's command line with a package of its own: a first block that changes the database
// and a second whose one statement runs for minutes, so that the run can be stopped or killed in
// the middle of a statement; or, with UNATTENDED_CHILD_PACKAGE=russian, the package of Russian
// text in a comment and a literal (SRussianLiteralScript). unattended_child [the program's options]
#include <cstdlib>
#include <string>
#include <vector>

#include "app/UnattendedRun.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "testsupport/PackagedUpdate.h"

int main(int argc, char** argv) {
  using namespace app;
  const char* Chosen = std::getenv("UNATTENDED_CHILD_PACKAGE");
  const bool Russian = Chosen != nullptr && std::string(Chosen) == "russian";
  const testing::TMemoryResources Package(
      testsupport::EmbeddedDescriptor(),
      Russian ? testing::SRussianLiteralScript : testing::SChangeBlock + "--block--\r\n" + testing::LongStatementBlock());
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return RunCommandLine(ParseCommandLine(Arguments), {Package, argv[0], [] { return TLocaleTimeSettings{}; }});
}
