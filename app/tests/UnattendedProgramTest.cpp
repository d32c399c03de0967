// The update without a window through the program itself: its command line, its output and exit
// statuses, and what a kill or a stop from outside leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "update/RunFiles.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UpdateRunFixture.h"
#include "update/UpdateRun.h"
#include "testsupport/Process.h"
#ifdef _WIN32
#include "platform/win/WindowsApi.h"
#endif
#ifndef _WIN32
#include <sys/wait.h>

#include "testsupport/DatabaseVariants.h"
#endif

namespace app {
namespace {

using ::testing::HasSubstr;
using namespace testing;
using testsupport::LinesOf;
using testsupport::TProgramRun;

#ifdef _WIN32
const std::string ProgramName = "dbupdate.exe";
const std::string LineEnd = "\r\n";
#else
const std::string ProgramName = "dbupdate";
const std::string LineEnd = "\n";
#endif

std::string ProgramFile() { return testsupport::FileBesideTestProgram("../bin/" + ProgramName); }
#ifdef _WIN32
std::string ChildFile() { return testsupport::FileBesideTestProgram("unattended_child.exe"); }
#else
std::string ChildFile() { return testsupport::FileBesideTestProgram("unattended_child"); }
#endif

class UnattendedProgram : public ::testing::Test {
protected:
#ifdef _WIN32
  // The program finds the database client where the tests find theirs: beside them.
  static void SetUpTestSuite() {
    const std::string Tests = testsupport::FileBesideTestProgram("");
    const char* Path = std::getenv("PATH");
    _putenv_s("PATH", (Tests + ";" + (Path != nullptr ? Path : "")).c_str());
  }
#endif

  // Runs the program with AArguments to its end.
  TProgramRun Run(std::vector<std::string> AArguments) {
    AArguments.insert(AArguments.begin(), ProgramFile());
    testsupport::TStartedProgram Program(AArguments, OutputFile(), ErrorFile());
    EXPECT_TRUE(Program.Started());
    return Ended(Program.Wait());
  }

#ifdef _WIN32
  // Runs ALines as a batch file in the programs' folder, through cmd.exe, to its end.
  void RunBatchFile(const std::string& ALines) {
    const std::string Batch = FOutputs.File("run.bat");
    std::ofstream(Batch, std::ios::binary) << "@echo off\r\ncd /d \"" << testsupport::FileBesideTestProgram("../bin")
                                           << "\"\r\n" << ALines << "\r\n";
    const std::string Errors = FOutputs.File("shell-errors.txt");
    testsupport::TStartedProgram Shell({"cmd.exe", "/c", Batch}, FOutputs.File("shell.txt"), Errors);
    ASSERT_TRUE(Shell.Started());
    ASSERT_NE(Shell.Wait(), -1) << ReadBytes(Errors);
  }
#endif

  TProgramRun Ended(int AStatus) const { return {AStatus, ReadBytes(OutputFile()), ReadBytes(ErrorFile())}; }

  std::string OutputFile() const { return FOutputs.File("output.txt"); }
  std::string ErrorFile() const { return FOutputs.File("errors.txt"); }

  testsupport::TTempFolder FFolder;   // the databases, alone
  testsupport::TTempFolder FOutputs;  // what the programs print
};

struct TCommandLineCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int Status;
  std::string Output;  // a part of what it prints on standard output
  std::string Errors;  // and on standard error
};

const TCommandLineCase CommandLineCases[] = {
    {"Help", {"--help"}, 0, "8  база данных восстановлена из резервной копии прерванного обновления", ""},
    {"WindowsHelp", {"/?"}, 0, "--restore-interrupted", ""},
    {"Version", {"--version"}, 0, ProgramName + " " DBUPDATE_VERSION + LineEnd + "Пакет обновления", ""},
    {"UnknownOption", {"--database", "x.fdb", "--bogus"}, 2, "",
     ProgramName + ": неизвестный параметр: --bogus" + LineEnd + "Использование: " + ProgramName + " --database"},
    {"MissingValue", {"--database"}, 2, "", "не указано значение параметра --database"},
    {"TwoDatabases", {"--database=a.fdb", "--database", "b.fdb"}, 2, "", "база данных указана дважды"},
    {"NoDatabase", {"--keep-backup"}, 2, "", "не указана база данных"},
    {"BothAnswers", {"--database", "x.fdb", "--delete-backup", "--keep-backup"}, 2, "", "исключают друг друга"},
    {"UnwritableLog", {"--database", "x.fdb", "--log", "/nonexistent/folder/run.log"}, 2, "", "не удалось открыть файл журнала"},
    // The log is appended to: never to the files of the run.
    {"LogIsTheDatabase", {"--database", "x.fdb", "--log", "x.fdb"}, 2, "", "журнал нельзя писать в файл базы данных"},
    {"LogIsTheRecord", {"--database", "x.fdb", "--log", "x.fdb.update-in-progress"}, 2, "", "журнал нельзя писать"},
    {"LogIsABackup", {"--database", "x.fdb", "--log", "kvorn_2026121_12345.tmp"}, 2, "", "журнал нельзя писать"},
    {"HelpOfTheCheck", {"--help"}, 0, "10  --check: обновление этой базы данных завершилось бы с ошибками", ""},
    {"CheckAndRestore", {"--database", "x.fdb", "--check", "--restore-interrupted"}, 2, "",
     "--check и --restore-interrupted исключают друг друга"},
    {"TwoReports", {"--database", "x.fdb", "--report", "a.json", "--report=b.json"}, 2, "", "файл отчёта указан дважды"},
    // The report replaces its file: never a file of the run, nor the log.
    {"ReportIsTheDatabase", {"--database", "x.fdb", "--report", "x.fdb"}, 2, "", "отчёт нельзя писать в файл базы данных"},
    {"ReportIsTheLog", {"--database", "x.fdb", "--log", "run.log", "--report", "run.log"}, 2, "", "отчёт нельзя писать"},
    {"ReportIsACheckCopy", {"--database", "x.fdb", "--report", "kvorn_check_2026121_12345.tmp"}, 2, "",
     "отчёт нельзя писать"},
};

class UnattendedCommandLine : public UnattendedProgram, public ::testing::WithParamInterface<TCommandLineCase> {};

TEST_P(UnattendedCommandLine, AnswersWithItsOutputAndStatus) {
  const TCommandLineCase& Case = GetParam();
  const TProgramRun Result = Run(Case.Arguments);
  EXPECT_EQ(Result.Status, Case.Status);
  EXPECT_THAT(Result.Output, HasSubstr(Case.Output));
  EXPECT_THAT(Result.Errors, HasSubstr(Case.Errors));
  if (Case.Status != 0) {
    EXPECT_EQ(Result.Output, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedCommandLine, ::testing::ValuesIn(CommandLineCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

#ifndef _WIN32
// Started for the window where there is no display to show it on, the program says so in one
// line, and how to update without a window, instead of ending in the toolkit's abort.
TEST_F(UnattendedProgram, TheWizardWithoutADisplaySaysHowToUpdateWithoutOne) {
  for (const std::vector<std::string>& Arguments : {std::vector<std::string>{}, {"-DEBUG", "--x"}, {"-reverse"}}) {
    std::vector<std::string> Command = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                        ProgramFile()};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    testsupport::TStartedProgram Program(Command, OutputFile(), ErrorFile());
    ASSERT_TRUE(Program.Started());
    const TProgramRun Result = Ended(Program.Wait());
    EXPECT_EQ(Result.Status, 9);  // TExitStatus::NoDisplay, which scripts test
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.Errors, "dbupdate: окну мастера обновления нужен дисплей, а он не задан (нет ни DISPLAY, ни "
                             "WAYLAND_DISPLAY); обновить базу данных без окна: dbupdate --database ФАЙЛ\n");
  }
}
#endif

#ifdef _WIN32
// A batch file, as an installer or an administrator writes one, that types the bare name
// "dbupdate" in the programs' folder: cmd.exe takes dbupdate.com ahead of dbupdate.exe, waits for
// it, and finds its status in %ERRORLEVEL% and its lines in the files it was redirected to.
struct TBatchCase {
  const char* Name;
  // "DATABASE" stands for a copy of the demo database, "MISSING" for a file its folder lacks.
  std::vector<std::string> Arguments;
  int Status;
  std::string Output;
  std::string Errors;
};

const TBatchCase BatchCases[] = {
    {"Help", {"--help"}, 0, "Использование: dbupdate.com --database", ""},
    {"Version", {"--version"}, 0, "dbupdate.com " DBUPDATE_VERSION "\r\nПакет обновления", ""},
    {"UnknownOption", {"--database", "x.fdb", "--bogus"}, 2, "", "dbupdate.com: неизвестный параметр: --bogus\r\n"},
    {"MissingDatabase", {"--database", "MISSING"}, 3, "Ошибка при доступе к файлу базы данных", ""},
    {"Update", {"--database", "DATABASE", "--delete-backup"}, 0, messages::SBackupDeleted,
     "Удалить резервную копию базы данных? Да\r\n"},
    {"Check", {"--database", "DATABASE", "--check"}, 0,
     "Проверка завершена: обновление этой базы данных пройдёт без ошибок; база данных не изменена;\r\n", ""},
    // The report alone on the standard output, the log's lines on the standard error.
    {"CheckReported", {"--database", "DATABASE", "--check", "--report", "-"}, 0, "\"name\": \"check_passed\"",
     "Проверка завершена"},
    {"CheckOfAMissingDatabaseReported", {"--database", "MISSING", "--check", "--report", "-"}, 3,
     "\"name\": \"refused\"", "Ошибка при доступе к файлу базы данных"},
};

class ConsoleProgramInABatchFile : public UnattendedProgram, public ::testing::WithParamInterface<TBatchCase> {};

TEST_P(ConsoleProgramInABatchFile, SetsErrorLevelAndWritesItsLinesToTheRedirectedFiles) {
  const TBatchCase& Case = GetParam();
  std::string Command = "dbupdate";
  for (const std::string& Argument : Case.Arguments) {
    if (Argument == "DATABASE" && !testsupport::EmbedsUpdate121()) {
      GTEST_SKIP() << testsupport::SAboutUpdate121;
    }
    const std::string Value = Argument == "DATABASE" ? testsupport::MakeDemoDatabase(FFolder)
                              : Argument == "MISSING"  ? FFolder.File("client.fdb")
                                                       : Argument;
    Command += " \"" + Value + "\"";
  }
  const std::string Status = FOutputs.File("status.txt");
  RunBatchFile(Command + " >\"" + OutputFile() + "\" 2>\"" + ErrorFile() + "\"\r\n>\"" + Status +
               "\" echo %ERRORLEVEL%");

  EXPECT_EQ(ReadBytes(Status), std::to_string(Case.Status) + "\r\n");
  const TProgramRun Result = Ended(Case.Status);
  EXPECT_THAT(Result.Output, HasSubstr(Case.Output)) << Result.Errors;
  EXPECT_THAT(Result.Errors, HasSubstr(Case.Errors));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleProgramInABatchFile, ::testing::ValuesIn(BatchCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Through a pipe the lines are the same UTF-8 bytes as in a file, not the console's wide text.
TEST_F(UnattendedProgram, TheConsoleProgramsLinesPassThroughAPipe) {
  RunBatchFile("dbupdate --version | more >\"" + OutputFile() + "\"");
  EXPECT_THAT(ReadBytes(OutputFile()), ::testing::StartsWith("dbupdate.com " DBUPDATE_VERSION "\r\nПакет обновления"));
}

// The detection rule a deployment tool is given (README, Windows fleets): installed when the last
// report names this package and says "updated".
bool DetectedAsInstalled(const std::string& AReportFile, const std::string& APackageSha256) {
  if (!std::filesystem::exists(AReportFile)) {
    return false;
  }
  const auto Last = nlohmann::json::parse(ReadBytes(AReportFile));
  return Last["package"]["sha256"] == APackageSha256 && Last["outcome"]["name"] == "updated";
}

// A deployment tool's round: the package's SHA-256 from a check's report on the standard output,
// detection before the install, the install's command line, detection after it.
TEST_F(UnattendedProgram, ADeploymentToolDetectsTheUpdateOnlyOnceItIsDone) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Report = FOutputs.File("report.json");
  const std::string Status = FOutputs.File("status.txt");
  const auto RunCommand = [&](const std::string& AArguments) {
    RunBatchFile("dbupdate.com --database \"" + Database + "\" " + AArguments + "\r\n>\"" + Status +
                 "\" echo %ERRORLEVEL%");
    return ReadBytes(Status);
  };

  ASSERT_EQ(RunCommand("--check --report - >\"" + OutputFile() + "\" 2>\"" + ErrorFile() + "\""), "0\r\n");
  const std::string Package = nlohmann::json::parse(ReadBytes(OutputFile()))["package"]["sha256"];
  EXPECT_EQ(Package.size(), 64U);
  EXPECT_EQ(Package.find_first_not_of("0123456789abcdef"), std::string::npos) << Package;
  EXPECT_FALSE(DetectedAsInstalled(Report, Package));

  EXPECT_EQ(RunCommand("--keep-backup --log \"" + FOutputs.File("dbupdate.log") + "\" --report \"" + Report +
                       "\" >nul 2>nul"),
            "0\r\n");
  EXPECT_TRUE(DetectedAsInstalled(Report, Package));
  EXPECT_FALSE(DetectedAsInstalled(Report, std::string(64, '0')));  // another release's package
  EXPECT_THAT(ProjectColumns(Database), ::testing::Contains("ICONID"));
}
#endif

TEST_F(UnattendedProgram, UpdatesPrintingTheLogAndAddingItToTheLogFile) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Log = FOutputs.File("run.log");
  std::ofstream(Log, std::ios::binary) << "an earlier line\n";

  const TProgramRun Result = Run({"--database", Database, "--log", Log, "--delete-backup"});

  EXPECT_EQ(Result.Status, 0) << Result.Errors;
  EXPECT_THAT(ProjectColumns(Database), ::testing::Contains("ICONID"));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  const auto Lines = LinesOf(Result.Output);
  ASSERT_GE(Lines.size(), 4U);
  const std::regex Stamped(R"(\[[^\]]+\] .+;)");
  for (const std::string& Line : Lines) {
    EXPECT_TRUE(std::regex_match(Line, Stamped)) << Line;
  }
  EXPECT_THAT(Lines.back(), HasSubstr(messages::SBackupDeleted));
  EXPECT_EQ(ReadBytes(Log), "an earlier line\n" + Result.Output);
  EXPECT_EQ(Result.Errors, "Удалить резервную копию базы данных? Да" + LineEnd);
}

// With "--report -" the standard output is the report's alone: one JSON document, which the
// program reading it parses; the log's lines go to the standard error.
TEST_F(UnattendedProgram, ACheckWithItsReportOnTheStandardOutputLeavesTheDatabaseAsItWas) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  const auto ChangedBefore = std::filesystem::last_write_time(Database);

  const TProgramRun Result = Run({"--database", Database, "--check", "--report", "-"});

  EXPECT_EQ(Result.Status, 0) << Result.Errors;
  const auto Report = nlohmann::json::parse(Result.Output);
  EXPECT_EQ(Report["outcome"]["name"], "check_passed");
  EXPECT_EQ(Report["mode"], "check");
  EXPECT_THAT(Result.Errors, HasSubstr("Проверка завершена: обновление этой базы данных пройдёт без ошибок"));
  EXPECT_EQ(LinesOf(Result.Errors).size(), Report["log"].size());
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(std::filesystem::last_write_time(Database), ChangedBefore);
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}

#ifndef _WIN32
// The program itself on a database in folders with Russian names, where nothing names a locale
// (cron, services, bare remote shells) or only "C" does: the path reaches the engine as its bytes.
TEST_F(UnattendedProgram, UpdatesADatabaseInRussianFoldersWhereNoLocaleIsSet) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  // This test's own engine, which took the locale once at its first use, only ever sees a plain name.
  const std::string Plain = FFolder.File("client.fdb");
  const std::filesystem::path Russian = FFolder.Path() / testsupport::PathOf("Базы данных/клиент 1");
  std::filesystem::create_directories(Russian);
  const std::string Database = testsupport::Utf8Of(Russian / testsupport::PathOf("база.fdb"));
  for (const std::vector<std::string>& Locale :
       {std::vector<std::string>{"LC_ALL", "LANG", "LC_CTYPE"}, {"LC_ALL=C", "LANG", "LC_CTYPE"}}) {
    SCOPED_TRACE(Locale.front());
    std::filesystem::rename(testsupport::PathOf(testsupport::MakeDemoDatabase(FFolder, "client.fdb")),
                            testsupport::PathOf(Database));
    const int Status =
        testsupport::RunProgram({ProgramFile(), "--database", Database, "--delete-backup"}, "/dev/null", OutputFile(), Locale);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << ReadBytes(OutputFile());
    EXPECT_EQ(FilesIn(Russian), std::vector<std::string>{"база.fdb"});
    std::filesystem::rename(testsupport::PathOf(Database), testsupport::PathOf(Plain));
    EXPECT_THAT(ProjectColumns(Plain), ::testing::Contains("ICONID"));
    std::filesystem::remove(testsupport::PathOf(Plain));
  }
}
#endif

#ifndef _WIN32
// The log's time stamps are written as the locale of times writes dates: LC_ALL, else LC_TIME, else
// LANG. One without a pattern of its own (C, POSIX, C.UTF-8, none at all) gets the year first,
// which reads one way anywhere. Qt brings the patterns: no locale need be generated here.
TEST_F(UnattendedProgram, StampsTheLogAsTheLocaleOfTimesWritesDates) {
  const std::regex YearFirst(R"(\[\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?\] .+;)");
  const std::regex UnitedStates(R"(\[\d{1,2}/\d{1,2}/\d{2}[ \]].+;)");
  const struct {
    std::vector<std::string> Environment;
    const std::regex& Stamped;
  } Cases[] = {
      {{"LC_ALL", "LC_TIME", "LANG"}, YearFirst},
      {{"LC_ALL", "LC_TIME", "LANG=C"}, YearFirst},
      {{"LC_ALL", "LC_TIME", "LANG=POSIX"}, YearFirst},
      {{"LC_ALL", "LC_TIME", "LANG=C.UTF-8"}, YearFirst},
      {{"LC_ALL", "LC_TIME", "LANG=en_US.UTF-8"}, UnitedStates},
      {{"LC_ALL", "LC_TIME=C", "LANG=en_US.UTF-8"}, YearFirst},
      {{"LC_ALL", "LC_TIME=en_US.UTF-8", "LANG=C"}, UnitedStates},
      {{"LC_ALL=C", "LC_TIME=en_US.UTF-8", "LANG=en_US.UTF-8"}, YearFirst},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Environment));
    const int Status = testsupport::RunProgram({ProgramFile(), "--database", FFolder.File("missing.fdb")}, "/dev/null",
                                               OutputFile(), Case.Environment);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 3) << Status;
    const auto Lines = LinesOf(ReadBytes(OutputFile()));
    ASSERT_FALSE(Lines.empty());
    for (const std::string& Line : Lines) {
      EXPECT_TRUE(std::regex_match(Line, Case.Stamped)) << Line;
    }
  }
}
#endif

#ifdef _WIN32
// Russian folder names and Russian text go to the client library in the ANSI code page. On a
// Russian Windows (code page 1251; unattended_program_tests_russian_windows) the program updates
// and the text is stored whole; where the code page lacks the letters, the run refuses by name
// before it makes anything, and the database stays as it was: never a name or a text with "?".
TEST_F(UnattendedProgram, RussianFoldersAndTextGoInTheAnsiCodePageOrAreRefused) {
  const bool Cyrillic = GetACP() == 1251;
  const std::string CodePage = "CP" + std::to_string(GetACP());
  const std::filesystem::path Russian = FFolder.Path() / testsupport::PathOf("Базы данных");
  std::filesystem::create_directory(Russian);
  // Made by a name every code page holds, then moved under the Russian one.
  std::filesystem::rename(testsupport::PathOf(testsupport::MakeDemoDatabase(FFolder, "client.fdb")),
                          Russian / testsupport::PathOf("база.fdb"));
  const std::string Database = testsupport::Utf8Of(Russian / testsupport::PathOf("база.fdb"));
  const std::string Before = ReadBytes(Database);

  if (testsupport::EmbedsUpdate121()) {
    const TProgramRun Result = Run({"--database", Database, "--delete-backup"});
    EXPECT_EQ(Result.Status, Cyrillic ? 0 : 3) << Result.Output;
    if (!Cyrillic) {
      EXPECT_THAT(Result.Output, HasSubstr("] Ошибка: В имени файла базы данных " + Database +
                                           " есть символ «Б» (U+0411), которого нет в кодировке " + CodePage +
                                           "; база данных не изменена;"));
      EXPECT_EQ(ReadBytes(Database), Before);
    }
    EXPECT_EQ(FilesIn(Russian), std::vector<std::string>{"база.fdb"});
  }

  // The package of Russian text, by the child, on a database whose name every code page holds.
  std::filesystem::rename(Russian / testsupport::PathOf("база.fdb"), FFolder.Path() / "client.fdb");
  std::filesystem::remove(Russian);
  const std::string Plain = FFolder.File("client.fdb");
  const std::string PlainBefore = ReadBytes(Plain);
  _putenv_s("UNATTENDED_CHILD_PACKAGE", "russian");
  testsupport::TStartedProgram Child({ChildFile(), "--database", Plain, "--delete-backup"}, OutputFile(), ErrorFile());
  _putenv_s("UNATTENDED_CHILD_PACKAGE", "");
  const TProgramRun Result = Ended(Child.Wait());
  if (Cyrillic) {
    EXPECT_EQ(Result.Status, 0) << Result.Output;
    EXPECT_EQ(testsupport::QueryColumn(Plain, testing::SRussianLiteralQuery, "S_TEXT"),
              std::vector<std::string>{testing::SRussianText});
  } else {
    EXPECT_EQ(Result.Status, 3) << Result.Output;
    EXPECT_THAT(Result.Output, HasSubstr("] Ошибка: В блоке обновления 0 есть символ «З» (U+0417), которого нет в "
                                         "кодировке " + CodePage + "; база данных не изменена;"));
    EXPECT_EQ(ReadBytes(Plain), PlainBefore);
  }
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"client.fdb"});
}
#endif

// The child's second block runs for minutes: it is under way once its line is out.
constexpr const char* SLongBlockRunning = "Выполнение блока обновления 1;";

#ifndef _WIN32
TEST_F(UnattendedProgram, AStopFromOutsidePutsTheDatabaseBack) {
  // SIGHUP: the terminal or the SSH connection of the run went away.
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(Signal));
    const std::string Database = testsupport::MakeDemoDatabase(FFolder);
    const std::string Before = ReadBytes(Database);
    const std::string ReportFile = FOutputs.File("report.json");
    testsupport::TStartedProgram Child({ChildFile(), "--database", Database, "--report", ReportFile}, OutputFile(),
                                       ErrorFile());
    ASSERT_TRUE(WaitForText(OutputFile(), SLongBlockRunning));
    Child.Signal(Signal);
    const TProgramRun Result = Ended(Child.Wait());
    EXPECT_EQ(Result.Status, 7) << Result.Errors;
    EXPECT_TRUE(HoldsBytes(Database, Before));
    EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
    EXPECT_THAT(Result.Output, HasSubstr("Обновление базы данных прервано пользователем"));
    // The report of the stopped run, whole.
    const auto Report = nlohmann::json::parse(ReadBytes(ReportFile));
    EXPECT_EQ(Report["outcome"]["name"], "stopped");
    EXPECT_EQ(Report["log"].back(), LinesOf(Result.Output).back());
    std::filesystem::remove(Database);
  }
}
#endif

#ifndef _WIN32
// A check killed in the middle of a block leaves nothing: its copy lost its name when the engine
// opened it, and the database was never touched.
TEST_F(UnattendedProgram, AKilledCheckLeavesNothingBehind) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  const auto ChangedBefore = std::filesystem::last_write_time(Database);
  testsupport::TStartedProgram Child({ChildFile(), "--database", Database, "--check"}, OutputFile(), ErrorFile());
  ASSERT_TRUE(WaitForText(OutputFile(), SLongBlockRunning));
  Child.Signal(SIGKILL);
  (void)Child.Wait();
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(std::filesystem::last_write_time(Database), ChangedBefore);
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}
#endif

#ifndef _WIN32
// A log named through a symbolic link to the database is the database all the same.
TEST_F(UnattendedProgram, ALogLinkedToTheDatabaseIsRefusedAndTheDatabaseUntouched) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  const std::string Link = FOutputs.File("run.log");
  std::filesystem::create_symlink(Database, Link);
  const TProgramRun Result = Run({"--database", Database, "--log", Link});
  EXPECT_EQ(Result.Status, 2);
  EXPECT_THAT(Result.Errors, HasSubstr("журнал нельзя писать в файл базы данных"));
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}
#endif

#ifndef _WIN32
// Killed in the middle of a block on a database reached through a link from another folder: the
// record is beside the database, and the next start puts the backup back over the database,
// leaving the link a link.
TEST_F(UnattendedProgram, AKilledRunThroughALinkIsPutBackInTheDatabasesOwnFile) {
  const testsupport::TTempFolder LinkFolder;
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Link = LinkFolder.File("client.fdb");
  std::filesystem::create_symlink(Database, Link);
  const std::string Before = ReadBytes(Database);
  {
    testsupport::TStartedProgram Child({ChildFile(), "--database", Link}, OutputFile(), ErrorFile());
    ASSERT_TRUE(WaitForText(OutputFile(), SLongBlockRunning));
    Child.Kill();
    EXPECT_EQ(Ended(Child.Wait()).Status, -1);
  }
  ASSERT_TRUE(std::filesystem::exists(update::RunRecordFile(Database)));
  EXPECT_EQ(FilesIn(LinkFolder.Path()), std::vector<std::string>{"client.fdb"});

  const TProgramRun Restored = Run({"--database", Link, "--restore-interrupted"});
  EXPECT_EQ(Restored.Status, 8) << Restored.Errors;
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  EXPECT_EQ(FilesIn(LinkFolder.Path()), std::vector<std::string>{"client.fdb"});
}
#endif

// A second program started on a database that a run is updating: the run is going on, not
// interrupted, so it offers nothing and touches nothing, and the run still puts the database back
// when it is stopped.
TEST_F(UnattendedProgram, ASecondProgramLeavesARunGoingOnAlone) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  testsupport::TStartedProgram Child({ChildFile(), "--database", Database}, OutputFile(), ErrorFile());
  ASSERT_TRUE(WaitForText(OutputFile(), SLongBlockRunning));
  const std::vector<std::string> Running = FilesIn(FFolder.Path());
  ASSERT_EQ(Running.size(), 3U) << "the database, its backup and the record";
  const std::string SGoingOn = "Сейчас эту базу данных обновляет другая запущенная программа обновления";

  // The window's wizard: no question, Next stays disabled.
  {
    TFakeScreen Screen;
    TfrmMain Wizard(Screen, {package::EmbeddedResources(), testsupport::ClientLibrary(), {}, "/usr/bin/dbupdate"});
    Wizard.FormCreate();
    Screen.DialogAnswers = {Database};
    Screen.BoxAnswers = {TModalResult::No, TModalResult::Yes};  // what the user once gave to delete the backup
    Wizard.Next_ButtonClick();
    Wizard.SelectDB_ButtonEditPropertiesButtonClick();
    ASSERT_EQ(Screen.Boxes.size(), 1U);
    EXPECT_THAT(Screen.Boxes[0].Text, HasSubstr(SGoingOn));
    EXPECT_EQ(Screen.Boxes[0].Buttons, TMessageButtons::Ok);
    EXPECT_FALSE(Screen.NextEnabled);
  }
  // Unattended, even asked to put the backup back.
  for (const char* Answer : {"--restore-interrupted", "--delete-backup"}) {
    const TProgramRun Second = Run({"--database", Database, Answer});
    EXPECT_EQ(Second.Status, 3) << Second.Errors;
    EXPECT_THAT(Second.Errors, HasSubstr(SGoingOn));
  }
  EXPECT_EQ(FilesIn(FFolder.Path()), Running) << "nothing touched";

#ifdef _WIN32
  Child.Kill();
  EXPECT_EQ(Ended(Child.Wait()).Status, -1);
  EXPECT_EQ(Run({"--database", Database, "--restore-interrupted"}).Status, 8);
#else
  Child.Signal(SIGTERM);
  EXPECT_EQ(Ended(Child.Wait()).Status, 7);
#endif
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}

#ifndef _WIN32
// A database locked for a physical backup keeps its changes in its difference file, which no
// backup of the database file holds: the run is refused at once. Should it start all the same, it
// is stopped by SIGINT in its second block, and the first block's change must not be there.
TEST_F(UnattendedProgram, ALockedDatabaseIsRefusedSoThatNoStopCanLeaveAChangeBehind) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Delta = testsupport::LockForPhysicalBackup(Database);
  const std::string Before = ReadBytes(Database);
  testsupport::TStartedProgram Child({ChildFile(), "--database", Database}, OutputFile(), ErrorFile());
  // Until it is refused, or its run has begun.
  bool Refused = false;
  for (int Attempt = 0; Attempt < 1000 && !Refused && !std::filesystem::exists(update::RunRecordFile(Database)); ++Attempt) {
    Refused = ReadBytes(OutputFile()).find("Ошибка: ") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!Refused && WaitForText(OutputFile(), SLongBlockRunning)) {
    Child.Signal(SIGINT);
  }
  const TProgramRun Result = Ended(Child.Wait());
  EXPECT_EQ(Result.Status, 3) << Result.Output;
  EXPECT_THAT(Result.Output, HasSubstr("Ошибка: База данных заблокирована для физического резервного копирования"));
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), (std::vector<std::string>{"demo.fdb", "demo.fdb.delta"}));
  EXPECT_THAT(testsupport::QueryColumn(Database, "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'", "V_STRING"),
              ::testing::Not(::testing::Contains("changed")));
}
#endif

TEST_F(UnattendedProgram, AKilledRunWaitsForItsRestoreAndTheWizardFindsNothingAfterIt) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  {
    testsupport::TStartedProgram Child({ChildFile(), "--database", Database}, OutputFile(), ErrorFile());
    ASSERT_TRUE(WaitForText(OutputFile(), SLongBlockRunning));
    Child.Kill();
    EXPECT_EQ(Ended(Child.Wait()).Status, -1);
  }
  ASSERT_TRUE(std::filesystem::exists(update::RunRecordFile(Database)));
  const std::string Killed = ReadBytes(Database);

  const TProgramRun Pending = Run({"--database", Database, "--delete-backup"});
  EXPECT_EQ(Pending.Status, 6) << Pending.Errors;
  EXPECT_TRUE(HoldsBytes(Database, Killed)) << "nothing touched";
  EXPECT_EQ(FilesIn(FFolder.Path()).size(), 3U) << "the database, its backup and the record";

  const TProgramRun Restored = Run({"--database", Database, "--restore-interrupted"});
  EXPECT_EQ(Restored.Status, 8) << Restored.Errors;
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});

  // The window's wizard on the same file offers nothing.
  TFakeScreen Screen;
  TfrmMain Wizard(Screen, {package::EmbeddedResources(), testsupport::ClientLibrary(), {}, "/usr/bin/dbupdate"});
  Wizard.FormCreate();
  Screen.DialogAnswers = {Database};
  Wizard.Next_ButtonClick();
  Wizard.SelectDB_ButtonEditPropertiesButtonClick();
  EXPECT_TRUE(Screen.Boxes.empty());
  EXPECT_TRUE(Screen.NextEnabled);
}

}  // namespace
}  // namespace app

namespace update {
void PrintTo(TRunPausePoint APoint, std::ostream* AStream) {
  *AStream << (APoint == TRunPausePoint::BeforeEngineAttach ? "before the engine attaches" : "after the engine detaches");
}
}  // namespace update

namespace app {
namespace {

// The run's host for a first run that the tests hold at an instant: it keeps the log, answers Yes
// to deleting the backup, and tells nothing else.
class TQuietHost final : public update::TUpdateRunHost {
public:
  void AddLogMessage(const std::string& AMessage) override {
    const std::lock_guard Lock(FMutex);
    FLog.push_back(AMessage);
  }
  void ShowProgress(std::uint64_t /*ADone*/, std::uint64_t /*ATotal*/) override {}
  void HideProgress() override {}
  update::TModalResult ShowMessageBox(const update::TMessageBox& ABox) override {
    AddLogMessage("box: " + ABox.Text);
    return ABox.Buttons == update::TMessageButtons::Ok ? update::TModalResult::Ok : update::TModalResult::Yes;
  }
  void ShowApplicationException(const std::exception& AError) override { AddLogMessage(AError.what()); }
  [[nodiscard]] std::string Log() {
    const std::lock_guard Lock(FMutex);
    std::string Text;
    for (const std::string& Line : FLog) {
      Text.append(Line).append("\n");
    }
    return Text;
  }

private:
  std::mutex FMutex;
  std::vector<std::string> FLog;
};

// The instants at which a run has let its lock on the database go and its engine does not hold the
// file, or no longer does: only the run's record, which the run holds, tells a second program that
// the run is going on. Held there, the run meets the window and the program without a window; they
// offer nothing and touch nothing, and the run then ends as it would have.
class RunHandOver : public UnattendedProgram, public ::testing::WithParamInterface<update::TRunPausePoint> {
protected:
  void ExpectSecondProgramsToLeaveTheRunAlone(const std::string& ADatabase) {
    const std::vector<std::string> Running = FilesIn(FFolder.Path());
    EXPECT_EQ(Running.size(), 3U) << "the database, its backup and the record";
    const std::string SGoingOn = "Сейчас эту базу данных обновляет другая запущенная программа обновления";
    {
      TFakeScreen Screen;
      TfrmMain Wizard(Screen, {package::EmbeddedResources(), testsupport::ClientLibrary(), {}, "/usr/bin/dbupdate"});
      Wizard.FormCreate();
      Screen.DialogAnswers = {ADatabase};
      Screen.BoxAnswers = {TModalResult::Yes, TModalResult::Yes};  // would put a backup back, or delete it
      Wizard.Next_ButtonClick();
      Wizard.SelectDB_ButtonEditPropertiesButtonClick();
      ASSERT_EQ(Screen.Boxes.size(), 1U);
      EXPECT_THAT(Screen.Boxes[0].Text, HasSubstr(SGoingOn));
      EXPECT_FALSE(Screen.NextEnabled);
    }
    const TProgramRun Second = Run({"--database", ADatabase, "--restore-interrupted"});
    EXPECT_EQ(Second.Status, 3) << Second.Errors;
    EXPECT_THAT(Second.Errors, HasSubstr(SGoingOn));
    EXPECT_EQ(FilesIn(FFolder.Path()), Running) << "nothing touched";
  }
};

TEST_P(RunHandOver, ASecondProgramTakesTheRecordAloneForARunGoingOn) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  std::promise<void> Reached;
  std::promise<void> Resume;
  const std::shared_future<void> Resumed = Resume.get_future().share();
  TQuietHost Host;
  update::TUpdateRunEnvironment Environment{package::EmbeddedResources(), testsupport::ClientLibrary()};
  Environment.PausePoint = [&](update::TRunPausePoint APoint) {
    if (APoint == GetParam()) {
      Reached.set_value();
      Resumed.wait();
    }
  };
  update::TUpdateRun First(Host, std::move(Environment));
  ASSERT_TRUE(First.LoadUpdateInfo());
  First.SelectDatabase(Database);
  std::thread FirstThread([&] { (void)First.DataBaseUpdate(); });
  const bool Held = Reached.get_future().wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  if (Held) {
    ExpectSecondProgramsToLeaveTheRunAlone(Database);
  }
  Resume.set_value();
  FirstThread.join();
  ASSERT_TRUE(Held) << "the run never reached the instant: " << Host.Log();
  EXPECT_EQ(First.RunOutcome(), update::TRunOutcome::Updated) << Host.Log();
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}

INSTANTIATE_TEST_SUITE_P(Instants, RunHandOver,
                         ::testing::Values(update::TRunPausePoint::BeforeEngineAttach,
                                           update::TRunPausePoint::AfterEngineDetach),
                         [](const ::testing::TestParamInfo<update::TRunPausePoint>& AInfo) {
                           return AInfo.param == update::TRunPausePoint::BeforeEngineAttach ? "BeforeTheEngineAttaches"
                                                                                            : "AfterTheEngineDetaches";
                         });

}  // namespace
}  // namespace app
