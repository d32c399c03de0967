// Russian text and Russian folder names through the window and through the command line, in the
// locales people run the program in: the desktop's, C.UTF-8, the plain "C" and none at all (cron,
// services, bare remote shells), and an 8-bit Russian one. Each run either stores the script's
// text exactly, or refuses with nothing changed: never "?", never a success with other text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/TestScripts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace app {
namespace {

using testing::SRussianText;

// Every variable that could name a locale, taken out; a case puts back what it sets.
const std::vector<std::string> NoLocale = {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES", "LOCPATH"};

struct TLocaleCase {
  const char* Name;
  std::vector<std::string> Settings;
  const char* MadeLocale;         // a locale the test makes, with the character set it is made for
  const char* MadeCharset;
  const char* RefusedInCharset;  // the character set "№" is missing from, when the run must refuse
};

class LocaleRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The test's own reading of the databases is in UTF-8, whatever the machine's locale.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Locales = std::make_unique<testsupport::TTempFolder>();
  }
  static void TearDownTestSuite() { Locales.reset(); }

  // The locale made with the system's own tool into a folder of the test's; why not, if it cannot.
  static std::optional<std::string> MakeLocale(const TLocaleCase& ACase) {
    const std::string Folder = Locales->File(ACase.MadeLocale);
    if (!std::filesystem::exists(testsupport::PathOf(Folder))) {
      const int Status = testsupport::RunProgram(
          {"localedef", "-c", "-i", "ru_RU", "-f", ACase.MadeCharset, Folder}, "/dev/null", Locales->File("localedef.txt"));
      if (!std::filesystem::exists(testsupport::PathOf(Folder + "/LC_CTYPE"))) {
        return "localedef could not make " + std::string(ACase.MadeLocale) + " (status " + std::to_string(Status) +
               "): " + testsupport::ReadFileBytes(Locales->File("localedef.txt"));
      }
    }
    return std::nullopt;
  }

  static std::vector<TLocaleCase> Cases() {
    const std::string LocalePath = "LOCPATH=" + Locales->Path().string();
    return {
        {"ru_RU.UTF-8", {LocalePath, "LANG=ru_RU.UTF-8"}, "ru_RU.UTF-8", "UTF-8", nullptr},
        {"C.UTF-8", {"LC_ALL=C.UTF-8"}, nullptr, nullptr, nullptr},
        {"C", {"LC_ALL=C"}, nullptr, nullptr, nullptr},
        {"nothing set", {}, nullptr, nullptr, nullptr},
        {"ru_RU.KOI8-R", {LocalePath, "LANG=ru_RU.KOI8-R"}, "ru_RU.KOI8-R", "KOI8-R", "KOI8-R"},
    };
  }

  // Runs the child (see LocaleChild.cpp) on a database in folders with Russian names and blanks,
  // in each case's locale, and checks what the database then holds.
  static void RunInEveryLocale(bool AWithWindow) {
    for (const TLocaleCase& Case : Cases()) {
      SCOPED_TRACE(Case.Name);
      if (Case.MadeLocale != nullptr) {
        if (const auto Why = MakeLocale(Case)) {
          std::cout << "[  SKIPPED ] " << Case.Name << ": " << *Why << "\n";
          continue;
        }
      }
      const testsupport::TTempFolder Folder;
      std::filesystem::create_directories(Folder.Path() / testsupport::PathOf("Базы данных/клиент 1"));
      const std::string Database = testsupport::MakeDemoDatabase(Folder, "Базы данных/клиент 1/база.fdb");
      const std::string Before = testsupport::ReadFileBytes(Database);

      std::vector<std::string> Environment = NoLocale;
      Environment.insert(Environment.end(), Case.Settings.begin(), Case.Settings.end());
      Environment.emplace_back("QT_QPA_PLATFORM=offscreen");
      std::vector<std::string> Arguments = {LOCALE_CHILD};
      if (AWithWindow) {
        Environment.push_back("LOCALE_CHILD_DATABASE=" + Database);
      } else {
        Arguments.insert(Arguments.end(), {"--database", Database, "--delete-backup"});
      }
      const std::string Output = Folder.File("output.txt");
      const int Status = testsupport::RunProgram(Arguments, "/dev/null", Output, Environment);
      const std::string Said = testsupport::ReadFileBytes(Output);
      ASSERT_TRUE(WIFEXITED(Status)) << Said;

      if (Case.RefusedInCharset != nullptr) {
        EXPECT_EQ(WEXITSTATUS(Status), AWithWindow ? 0 : 3) << Said;
        EXPECT_NE(Said.find("] Ошибка: В блоке обновления 1 есть символ «№» (U+2116), которого нет в кодировке " +
                            std::string(Case.RefusedInCharset) + "; база данных не изменена"),
                  std::string::npos)
            << Said;
        EXPECT_EQ(testsupport::ReadFileBytes(Database), Before) << "the database changed";
      } else {
        EXPECT_EQ(WEXITSTATUS(Status), 0) << Said;
        EXPECT_NE(Said.find("] Обновление базы данных завершено"), std::string::npos) << Said;
        EXPECT_EQ(testsupport::QueryColumn(Database, testing::SRussianTextQuery, "Текст"),
                  std::vector<std::string>{SRussianText})
            << Said;
      }
      std::vector<std::string> Left;
      for (const auto& Entry : std::filesystem::directory_iterator(testsupport::PathOf(Database).parent_path())) {
        Left.push_back(testsupport::Utf8Of(Entry.path().filename()));
      }
      EXPECT_EQ(Left, std::vector<std::string>{"база.fdb"}) << "no backup or record is left";
    }
  }

  static std::unique_ptr<testsupport::TTempFolder> Locales;
};

std::unique_ptr<testsupport::TTempFolder> LocaleRun::Locales;

TEST_F(LocaleRun, TheCommandLineStoresTheScriptsTextOrRefusesIt) { RunInEveryLocale(false); }

TEST_F(LocaleRun, TheWindowStoresTheScriptsTextOrRefusesIt) { RunInEveryLocale(true); }

}  // namespace
}  // namespace app
