// Where the Windows program looks for the client library and what it tells the user when it finds
// none it can use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientLibrarySearch.h"

namespace db {
namespace {

// One case of the candidate search: the program's folder, the server instance folders, the
// program's bitness and the paths expected in the order they are tried.
struct TCandidatesCase {
  const char* Name;
  std::string ProgramFolder;
  std::vector<std::string> InstanceFolders;
  bool ProgramIs32Bit;
  std::vector<std::string> Expected;
};

// The expected order comes in three parts. First are gds32.dll and then fbclient.dll in the
// program's folder. Next are the bare names, left to the system's search. Last, for each instance
// folder, are fbclient.dll in the folder and in its bin. A trailing separator is not doubled, and
// an empty folder adds no entry.
const TCandidatesCase CandidatesCases[] = {
    {"NoServerInstalled", "C:\\App", {}, false,
     {"C:\\App\\gds32.dll", "C:\\App\\fbclient.dll", "gds32.dll", "fbclient.dll"}},
    {"FolderWithSeparatorAndServerOf64Bits", "C:\\App\\", {"C:\\Program Files\\Firebird\\Firebird_3_0\\"}, false,
     {"C:\\App\\gds32.dll", "C:\\App\\fbclient.dll", "gds32.dll", "fbclient.dll",
      "C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll",
      "C:\\Program Files\\Firebird\\Firebird_3_0\\bin\\fbclient.dll"}},
    // The 32-bit program also tries the 32-bit client a 64-bit server carries; a folder both
    // registry views name, in another case, is searched once.
    {"ProgramOf32BitsAndBothViews", "D:\\x", {"C:\\FB", "c:\\fb\\", "C:\\FB32"}, true,
     {"D:\\x\\gds32.dll", "D:\\x\\fbclient.dll", "gds32.dll", "fbclient.dll", "C:\\FB\\fbclient.dll",
      "C:\\FB\\bin\\fbclient.dll", "C:\\FB\\WOW64\\fbclient.dll", "C:\\FB32\\fbclient.dll",
      "C:\\FB32\\bin\\fbclient.dll", "C:\\FB32\\WOW64\\fbclient.dll"}},
    {"NoProgramFolderAndAnEmptyValue", "", {""}, false, {"gds32.dll", "fbclient.dll"}},
};

class ClientLibraryCandidates : public ::testing::TestWithParam<TCandidatesCase> {};

// The whole vector is compared, so both the entries and their order must match.
TEST_P(ClientLibraryCandidates, ComeInTheirOrder) {
  const TCandidatesCase& Case = GetParam();
  EXPECT_EQ(WindowsClientLibraryCandidates(Case.ProgramFolder, Case.InstanceFolders, Case.ProgramIs32Bit),
            Case.Expected);
}

// Each case's name becomes its test name, so every name must be unique and a valid test
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, ClientLibraryCandidates, ::testing::ValuesIn(CandidatesCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Only OtherBitness attempts count. The gds32.dll whose entry points are missing is passed over,
// and only the first of the two other-bitness libraries is named.
TEST(ClientLibraryAdvice, NamesTheFirstLibraryOfTheOtherBitnessAndTheProgramToTake) {
  const std::vector<TClientLoadAttempt> Attempts = {{"C:\\App\\gds32.dll", TClientLoadFailure::EntryPointsMissing},
                                                    {"C:\\App\\fbclient.dll", TClientLoadFailure::OtherBitness},
                                                    {"C:\\FB\\fbclient.dll", TClientLoadFailure::OtherBitness}};
  // A 64-bit program is told the library is for 32-bit programs; a 32-bit program is told the
  // reverse.
  EXPECT_EQ(OtherBitnessAdvice(Attempts, "dbupdate.exe", 64),
            "Библиотека C:\\App\\fbclient.dll предназначена для 32-разрядных программ: используйте 32-разрядную "
            "программу dbupdate.exe");
  EXPECT_EQ(OtherBitnessAdvice(Attempts, "dbupdate.exe", 32),
            "Библиотека C:\\App\\fbclient.dll предназначена для 64-разрядных программ: используйте 64-разрядную "
            "программу dbupdate.exe");
  // Without any OtherBitness attempt there is no advice, whatever the other failures.
  EXPECT_EQ(OtherBitnessAdvice({{"gds32.dll", TClientLoadFailure::NotFound},
                                {"fbclient.dll", TClientLoadFailure::DependencyMissing}},
                               "dbupdate.exe", 64),
            std::nullopt);
}

}  // namespace
}  // namespace db
