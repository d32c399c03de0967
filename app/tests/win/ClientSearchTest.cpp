// Where the program looks for the client library, through a copy of the program in a folder of
// its own: which library a layout of folders gives it, and what it says when none will do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win/WideText.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace {

using ::testing::HasSubstr;
using testsupport::FileBesideTestProgram;
using testsupport::LinesOf;
using testsupport::PathOf;
using testsupport::TProgramRun;
using testsupport::TTempFolder;
using testsupport::Utf8Of;

// The test libraries: the marker through which Wine loads the test client, the forwarder that
// works under any name, and the forwarder built for 32-bit programs.
std::string TestClient() { return FileBesideTestProgram("fbclient.dll"); }
std::string Forwarder() { return FileBesideTestProgram("client-forwarder/gds32.dll"); }
std::string Client32() { return FileBesideTestProgram("client-forwarder/32/fbclient.dll"); }

void CopyTo(const std::string& AFile, const std::filesystem::path& AFolder, const std::string& AName) {
  std::filesystem::create_directories(AFolder);
  std::filesystem::copy_file(PathOf(AFile), AFolder / AName, std::filesystem::copy_options::overwrite_existing);
}

// PATH and the current folder for one program run, put back afterwards.
class TRunPlace {
public:
  TRunPlace(const std::string& APath, const std::filesystem::path& ACurrentFolder) {
    const char* Path = std::getenv("PATH");
    FOldPath = Path != nullptr ? Path : "";
    FOldCurrent = std::filesystem::current_path();
    _putenv_s("PATH", APath.c_str());
    std::filesystem::current_path(ACurrentFolder);
  }
  ~TRunPlace() {
    _putenv_s("PATH", FOldPath.c_str());
    std::error_code Ignored;
    std::filesystem::current_path(FOldCurrent, Ignored);
  }
  TRunPlace(const TRunPlace&) = delete;
  TRunPlace& operator=(const TRunPlace&) = delete;

private:
  std::string FOldPath;
  std::filesystem::path FOldCurrent;
};

// Windows' own folders only: no test client on the search path unless a test puts one there.
std::string SystemPath() {
  wchar_t System[MAX_PATH] = {};
  GetSystemDirectoryW(System, MAX_PATH);
  return platform::win::NarrowToUtf8(System);
}

class ClientSearch : public ::testing::Test {
protected:
  ClientSearch() { CopyTo(FileBesideTestProgram("../bin/dbupdate.exe"), ProgramFolder(), "dbupdate.exe"); }

  std::filesystem::path ProgramFolder() const { return FPlaces.Path() / "program"; }
  std::filesystem::path CurrentFolder() const { return FPlaces.Path() / "current"; }
  std::filesystem::path PathFolder() const { return FPlaces.Path() / "on-path"; }

  TProgramRun Run(const std::vector<std::string>& AArguments) {
    std::filesystem::create_directories(CurrentFolder());
    std::filesystem::create_directories(PathFolder());
    std::vector<std::string> Command{Utf8Of(ProgramFolder() / "dbupdate.exe")};
    Command.insert(Command.end(), AArguments.begin(), AArguments.end());
    int Status = -1;
    {
      const TRunPlace Place(Utf8Of(PathFolder()) + ";" + SystemPath(), CurrentFolder());
      testsupport::TStartedProgram Program(Command, FOutputs.File("output.txt"), FOutputs.File("errors.txt"));
      EXPECT_TRUE(Program.Started());
      Status = Program.Wait();
    }
    return {Status, testsupport::ReadFileBytes(FOutputs.File("output.txt")),
            testsupport::ReadFileBytes(FOutputs.File("errors.txt"))};
  }

  // The line of --version that names the client library.
  std::string ClientLine() {
    const TProgramRun Result = Run({"--version"});
    EXPECT_EQ(Result.Status, 0) << Result.Errors;
    const std::vector<std::string> Lines = LinesOf(Result.Output);
    return Lines.size() == 3 ? Lines[2] : Result.Output;
  }

  TTempFolder FPlaces;
  TTempFolder FOutputs;
};

const std::string SClientLibrary = "Клиентская библиотека ";

TEST_F(ClientSearch, TheProgramsOwnGds32WinsOverTheSearchPath) {
  CopyTo(Forwarder(), ProgramFolder(), "gds32.dll");
  CopyTo(TestClient(), PathFolder(), "fbclient.dll");
  EXPECT_THAT(ClientLine(), HasSubstr(SClientLibrary + Utf8Of(ProgramFolder() / "gds32.dll") + ": "));
}

TEST_F(ClientSearch, TheSearchPathServesWhenTheProgramsFolderHasNone) {
  CopyTo(TestClient(), PathFolder(), "fbclient.dll");
  EXPECT_THAT(ClientLine(), HasSubstr(SClientLibrary + "fbclient.dll: "));
}

// A library planted where the user happens to work is never taken.
TEST_F(ClientSearch, TheCurrentFolderIsNotSearched) {
  CopyTo(Forwarder(), CurrentFolder(), "gds32.dll");
  CopyTo(TestClient(), CurrentFolder(), "fbclient.dll");
  EXPECT_EQ(ClientLine(), "Клиентская библиотека не найдена");
}

struct TKeyCloser {
  void operator()(HKEY AKey) const noexcept { RegCloseKey(AKey); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyCloser>;

// The installed server as the registry names it, in either view; the value is the test prefix's
// own and goes with the test.
class TInstanceValue {
public:
  TInstanceValue(REGSAM AView, const std::string& AFolder) : FView(AView) {
    const std::wstring Folder = platform::win::WidenUtf8(AFolder);
    HKEY Opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, InstancesKey, 0, nullptr, 0, KEY_SET_VALUE | FView, nullptr, &Opened,
                        nullptr) == ERROR_SUCCESS) {
      const TKey Key(Opened);
      FWritten = RegSetValueExW(Key.get(), L"DefaultInstance", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(Folder.c_str()),
                                static_cast<DWORD>((Folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
  }
  ~TInstanceValue() {
    HKEY Opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, InstancesKey, 0, KEY_SET_VALUE | FView, &Opened) == ERROR_SUCCESS) {
      const TKey Key(Opened);
      RegDeleteValueW(Key.get(), L"DefaultInstance");
    }
  }
  TInstanceValue(const TInstanceValue&) = delete;
  TInstanceValue& operator=(const TInstanceValue&) = delete;
  [[nodiscard]] bool Written() const { return FWritten; }

private:
  static constexpr const wchar_t* InstancesKey = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
  REGSAM FView;
  bool FWritten = false;
};

struct TInstanceCase {
  const char* Name;
  REGSAM View;
  const char* ClientInFolder;  // where the installation keeps its client
};

class ClientSearchInstance : public ClientSearch, public ::testing::WithParamInterface<TInstanceCase> {};

TEST_P(ClientSearchInstance, IsFoundWhenNothingElseIs) {
  const TInstanceCase& Case = GetParam();
  const std::filesystem::path Root = FPlaces.Path() / "Firebird_3_0";
  CopyTo(TestClient(), Root / PathOf(Case.ClientInFolder).parent_path(), "fbclient.dll");
  const TInstanceValue Value(Case.View, Utf8Of(Root) + "\\");
  ASSERT_TRUE(Value.Written());
  EXPECT_THAT(ClientLine(), HasSubstr(SClientLibrary + Utf8Of(Root) + "\\" + Case.ClientInFolder + ": "));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientSearchInstance,
                         ::testing::Values(TInstanceCase{"View64Firebird3", KEY_WOW64_64KEY, "fbclient.dll"},
                                           TInstanceCase{"View32Firebird2", KEY_WOW64_32KEY, "bin\\fbclient.dll"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The unattended run that finds no usable library says where it looked and why each failed, and
// for a library of the other bitness which program to take.
TEST_F(ClientSearch, TheUnattendedRunListsEveryCandidateAndTheProgramToTake) {
  CopyTo(Client32(), ProgramFolder(), "fbclient.dll");
  const TProgramRun Result = Run({"--database", Utf8Of(CurrentFolder() / "x.fdb")});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Output, "");
  std::vector<std::string> Lines = LinesOf(Result.Errors);
  ASSERT_FALSE(Lines.empty()) << Result.Errors;
  EXPECT_THAT(Lines.front(), HasSubstr("InterBase library gds32.dll not found in the path. "
                                       "Please install InterBase to use this functionality."));
  Lines.erase(Lines.begin());
  const std::string Own = Utf8Of(ProgramFolder()) + "\\";
  EXPECT_EQ(Lines, (std::vector<std::string>{
                       Own + "gds32.dll: не найдена",
                       Own + "fbclient.dll: другой разрядности",
                       "gds32.dll: не найдена",
                       // By bare name the system looks in the program's folder first as well.
                       "fbclient.dll: другой разрядности",
                       "Библиотека " + Own +
                           "fbclient.dll предназначена для 32-разрядных программ: используйте 32-разрядную "
                           "программу dbupdate.exe",
                   }));
}

}  // namespace
