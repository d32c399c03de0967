// A check (the run's steps on a copy) and the report of a run or a check: each outcome, on real
// databases, with its status, its report's fields, and a database that a check leaves as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/tests/FailingFileOperations.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UnattendedFixture.h"
#include "update/RunFiles.h"
#ifndef _WIN32
#include "testsupport/DatabaseVariants.h"
#include "testsupport/Process.h"
#endif

namespace app {
namespace {

using namespace testing;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A package whose one block the database may already have got.
const std::string SAddColumn = "ALTER TABLE T_PROJECT ADD N_REPORTED INTEGER;\r\n";
// The engine's gds code that the report's error must carry in the AlreadyUpdated cases, where the
// package's one ALTER TABLE meets a column the database already has.
constexpr long SUnsuccessfulMetadataUpdate = 335544351;

// How the demo database is bent before the run: left alone, given the package's own change, given
// another major version, or left as an interrupted run would leave it.
enum class TPrepare { None, AlreadyUpdated, OtherVersion, PendingRun };
// Which package runs: the one-block column change, the failing script, or a change block followed
// by a long statement block that gives the stop time to land.
enum class TPackage { AddColumn, Failing, Long };

// One outcome with the run's expected exit status and the report fields it must show; the last
// four fields default so that most cases need not spell them out.
struct TReportCase {
  const char* Name;
  TPrepare Prepare;
  std::vector<std::string> Options;
  TPackage Package;
  TExitStatus Status;
  const char* Mode;
  const char* OutcomeName;
  const char* ErrorStep;           // null: no error
  std::optional<int> FailedBlock;  // and its engine codes are given
  bool DatabaseUnchanged;          // byte for byte, and its time of change
  bool BackupKept = false;
  const char* FailingFileOperation = nullptr;  // its first call fails
  bool NoClientLibrary = false;
};

// In "Updated" the backup stays and the database changes; in "CheckOfAnUpdatedDatabase" block 0
// fails because the column is already there; in "NotRestored" block 1 of the failing script fails,
// then the restore's ReplaceFile fails before doing anything, so the backup is kept and the
// database stays changed.
const TReportCase ReportCases[] = {
    {"Updated", TPrepare::None, {}, TPackage::AddColumn, TExitStatus::Updated, "update", "updated", nullptr, {}, false, true},
    {"CheckPasses", TPrepare::None, {"--check"}, TPackage::AddColumn, TExitStatus::Updated, "check", "check_passed",
     nullptr, {}, true},
    {"CheckOfAnUpdatedDatabase", TPrepare::AlreadyUpdated, {"--check"}, TPackage::AddColumn, TExitStatus::CheckFailed,
     "check", "check_failed", "blocks", 0, true},
    {"UpdateOfAnUpdatedDatabase", TPrepare::AlreadyUpdated, {}, TPackage::AddColumn, TExitStatus::Failed, "update",
     "failed_restored", "blocks", 0, true},
    {"CheckRefused", TPrepare::OtherVersion, {"--check"}, TPackage::AddColumn, TExitStatus::NothingDone, "check",
     "refused", "checks", {}, true},
    {"CheckOfAPendingRun", TPrepare::PendingRun, {"--check"}, TPackage::AddColumn, TExitStatus::PendingRun, "check",
     "pending_run", "look", {}, true},
    {"InterruptedRunRestored", TPrepare::PendingRun, {"--restore-interrupted"}, TPackage::AddColumn,
     TExitStatus::InterruptedRestored, "restore-interrupted", "interrupted_restored", nullptr, {}, false},
    {"CheckStopped", TPrepare::None, {"--check"}, TPackage::Long, TExitStatus::Stopped, "check", "stopped", nullptr, {},
     true},
    // The restore's replace fails.
    {"NotRestored", TPrepare::None, {}, TPackage::Failing, TExitStatus::NotRestored, "update", "not_restored", "blocks", 1,
     false, true, "ReplaceFile"},
    {"NoClientLibrary", TPrepare::None, {"--check"}, TPackage::AddColumn, TExitStatus::CannotStart, "check",
     "cannot_start", "start", {}, true, false, nullptr, true},
};

// Lets gtest print a case by its name alone.
void PrintTo(const TReportCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Runs the unattended command line on a demo database for each case and reads back the report
// document.
class Report : public Unattended, public ::testing::WithParamInterface<TReportCase> {
protected:
  // Prepare runs before the test takes its snapshot of the database, so the bytes it writes count
  // as the state that a check must leave alone.
  void Prepare(TPrepare APrepare, const std::string& ADatabase) {
    switch (APrepare) {
      // Adding the column beforehand makes the package's block 0 fail with the metadata error.
      case TPrepare::AlreadyUpdated:
        testsupport::ExecuteSql(ADatabase, SAddColumn);
        break;
      // A major version of 7 fails the version checks, so a check is refused before any block
      // runs.
      case TPrepare::OtherVersion:
        testsupport::ExecuteSql(ADatabase, "UPDATE SYS_VAR SET V_INTEGER = 7 WHERE S_PARAM = 'MAJORVERSION'");
        break;
      // Leaves a copy named as a backup, a run record that points at it, and then a change to
      // DBID, so the database differs from its backup the way it would after a run was cut off.
      case TPrepare::PendingRun: {
        std::filesystem::copy_file(ADatabase, FFolder.File("kvorn_2014101_101.tmp"));
        std::ofstream(update::RunRecordFile(ADatabase), std::ios::binary) << update::FormatRunRecord("kvorn_2014101_101.tmp");
        testsupport::ExecuteSql(ADatabase, "UPDATE SYS_VAR SET V_STRING = 'half' WHERE S_PARAM = 'DBID'");
        break;
      }
      default:
        break;
    }
  }

  // The report's document, also written to a file for the schema's check.
  json ReportOf(const TReportFacts& AFacts, const std::string& AName) {
    // The same text is written out and parsed, so the schema check below sees exactly the bytes
    // whose fields this test compares.
    const std::string Text = ReportText(AFacts);
    std::ofstream(FReports.File(AName + ".json"), std::ios::binary) << Text;
    return json::parse(Text);
  }

  // Holds each case's report file and the validator's output, away from the database's folder,
  // whose listing is compared.
  testsupport::TTempFolder FReports;
};

TEST_P(Report, TellsTheOutcomeWithTheSameKeysAndACheckChangesNothing) {
  const TReportCase& Case = GetParam();
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  Prepare(Case.Prepare, Database);
  // Bytes, time of change and folder listing are all taken after Prepare, so a pending run's copy
  // and record belong to the "before" state.
  const std::string Before = ReadBytes(Database);
  const auto ChangedBefore = std::filesystem::last_write_time(Database);
  const std::vector<std::string> FilesBefore = FilesIn(FFolder.Path());

  const TMemoryResources AddColumn(EmbeddedDescriptor(), SAddColumn);
  const TMemoryResources Failing(EmbeddedDescriptor(), SFailingScript);
  const TMemoryResources Long(EmbeddedDescriptor(), SChangeBlock + "--block--\r\n" + LongStatementBlock());
  // Picks the package by case; AddColumn is the fallback for every other value.
  const TMemoryResources& Package = Case.Package == TPackage::Long ? Long : Case.Package == TPackage::Failing ? Failing : AddColumn;
  // For the Long package the stop is asked for as soon as the log shows that block 1 has started,
  // so the check is cut off inside the long block rather than before or after it.
  std::stop_source Stop;
  if (Case.Package == TPackage::Long) {
    FOutput.OnLogLine = [&](const std::string& ALine) {
      if (ALine.find("Выполнение блока обновления 1") != std::string::npos) {
        Stop.request_stop();
      }
    };
  }
  // Swaps in file operations whose named operation fails on its first call, before it does
  // anything.
  if (Case.FailingFileOperation != nullptr) {
    FFileOperations = std::make_shared<TFailingFileOperations>(Case.FailingFileOperation, TFailWhen::Before);
  }
  // A client library name that no file has, so the run cannot start and the report must show no
  // library file.
  if (Case.NoClientLibrary) {
    FClientLibraryNames = {"libno-such-client.so"};
  }
  std::vector<std::string> Arguments{"--database", Database};
  Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
  TReportFacts Facts;
  // Run fills Facts with what the report is built from; its returned status must match the case's
  // status.
  EXPECT_EQ(Run(Arguments, Package, Stop.get_token(), &Facts), Case.Status);
  const json Document = ReportOf(Facts, Case.Name);

  EXPECT_EQ(Document["mode"], Case.Mode);
  EXPECT_EQ(Document["outcome"]["status"], static_cast<int>(Case.Status));
  EXPECT_EQ(Document["outcome"]["name"], Case.OutcomeName);
  EXPECT_EQ(Document["database"]["name"], Database);
  const json& Error = Document["error"];
  // A null step in the report means the run had no error; block and engine codes follow the same
  // rule.
  EXPECT_EQ(Error["step"], Case.ErrorStep ? json(Case.ErrorStep) : json(nullptr)) << Error.dump();
  EXPECT_EQ(Error["block"], Case.FailedBlock ? json(*Case.FailedBlock) : json(nullptr));
  // A failed block brings both engine codes, and the first entry in block_errors names that same
  // block.
  if (Case.FailedBlock) {
    EXPECT_NE(Error["sqlcode"], nullptr);
    EXPECT_NE(Error["gds_code"], nullptr);
    ASSERT_FALSE(Document["block_errors"].empty());
    EXPECT_EQ(Document["block_errors"][0]["block"], *Case.FailedBlock);
  }
  if (Case.Prepare == TPrepare::AlreadyUpdated) {
    EXPECT_EQ(Error["gds_code"], SUnsuccessfulMetadataUpdate);
    // The report gives the statement without its semicolon and CRLF, which SAddColumn has.
    EXPECT_EQ(Error["statement"], "ALTER TABLE T_PROJECT ADD N_REPORTED INTEGER");
  }
  // One log entry in the report for each log line the output received.
  EXPECT_EQ(Document["log"].size(), FOutput.LogLines.size());
  EXPECT_EQ(Document["backup"]["kept"], Case.BackupKept);
  // One block ran, so there is exactly one block timing, and a copy way was recorded for the
  // backup.
  if (Case.Status == TExitStatus::Updated) {
    EXPECT_EQ(Document["steps"]["blocks_ms"].size(), 1U);
    EXPECT_NE(Document["steps"]["copy_way"], nullptr);
    EXPECT_EQ(Document["database"]["ods"], db::OdsText(testsupport::EngineOds()));
  }
  if (Case.NoClientLibrary) {
    EXPECT_EQ(Document["client_library"]["file"], nullptr);
  } else {
    EXPECT_NE(Document["client_library"]["file"], nullptr);
  }

  // A case that must leave the database alone is checked on bytes, time of change and folder
  // listing, so a copy, backup or run record left behind would fail it.
  if (Case.DatabaseUnchanged) {
    EXPECT_TRUE(HoldsBytes(Database, Before));
    EXPECT_EQ(std::filesystem::last_write_time(Database), ChangedBefore);
    EXPECT_EQ(FilesIn(FFolder.Path()), FilesBefore) << "no copy, backup or record left or taken away";
  }
  // Every check that got as far as starting logs a first line about checking the package and a
  // last line that is either the stopped line or the finished line; a check that could not start
  // is left out.
  if (Document["mode"] == "check" && Case.Status != TExitStatus::CannotStart) {
    const auto Lines = Messages();
    ASSERT_GE(Lines.size(), 2U);
    EXPECT_THAT(Lines.front(), StartsWith("Проверка пакета обновления"));
    EXPECT_THAT(Lines.back(), StartsWith(Case.Status == TExitStatus::Stopped ? "Проверка прервана" : "Проверка завершена"));
  }

#ifndef _WIN32
  // Every report, whatever the outcome, is a document of the report's schema.
  const std::string Output = FReports.File("validation.txt");
  // python3 with jsonschema validates the case's report file against the schema file; a non-zero
  // exit fails the test and its output shows why.
  const int Validated = testsupport::RunProgram(
      {"python3", "-c",
       "import json, sys, jsonschema; jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))",
       DBUPDATE_REPORT_SCHEMA, FReports.File(std::string(Case.Name) + ".json")},
      "/dev/null", Output);
  EXPECT_EQ(Validated, 0) << ReadBytes(Output);
#endif
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Outcomes, Report, ::testing::ValuesIn(ReportCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

#ifndef _WIN32
// The engine writes every change to a database's shadows too, and a restore puts back the
// database's own file alone: a database with a shadow is refused, by the run once it has the
// database open, and by a check whose copy the engine has quietly cut off its original's shadow.
// The shadow stays the database's twin: made a database of its own, it holds the old data.
TEST_F(Unattended, ADatabaseWithAShadowIsRefusedAndItsShadowKeepsTheOldData) {
  // The failing package would leave its mark if the refusal came too late, so an unchanged DBID
  // shows that nothing ran.
  const TMemoryResources Failing(EmbeddedDescriptor(), SFailingScript);
  const std::string SDBIDQuery = "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'";
  // The same database setup runs once as an update and once as a check, each in a fresh folder
  // with a cleared output.
  for (const bool Check : {false, true}) {
    SCOPED_TRACE(Check ? "check" : "update");
    FOutput = {};
    const testsupport::TTempFolder Folder;
    const std::string Database = testsupport::MakeDemoDatabase(Folder);
    const std::string Shadow = Folder.File("demo.shd");
    // Adds shadow 1 at Shadow, so the engine keeps that file as the database's twin from here on.
    testsupport::AddShadow(Database, 1, Shadow);
    const auto OldId = testsupport::QueryColumn(Database, SDBIDQuery, "V_STRING");
    const std::string DatabaseBefore = ReadBytes(Database);
    const std::string ShadowBefore = ReadBytes(Shadow);

    std::vector<std::string> Arguments{"--database", Database};
    if (Check) {
      Arguments.emplace_back("--check");
    }
    EXPECT_EQ(Run(Arguments, Failing), TExitStatus::NothingDone);

    const auto Lines = Messages();
    const auto Refusal = std::find_if(Lines.begin(), Lines.end(), [](const std::string& ALine) {
      return ALine.starts_with("Ошибка: У базы данных есть теневые копии (shadow): ");
    });
    ASSERT_NE(Refusal, Lines.end()) << ::testing::PrintToString(Lines);
    // The update names the shadow file it found, while the check names RDB$FILES, because its copy
    // no longer has the shadow.
    EXPECT_THAT(*Refusal, HasSubstr(Check ? "RDB$FILES" : Shadow));
    EXPECT_THAT(*Refusal, HasSubstr("DROP SHADOW"));
    // Only a check promises byte-for-byte files; the update may have touched the database before
    // it refused.
    if (Check) {
      EXPECT_TRUE(HoldsBytes(Database, DatabaseBefore));
      EXPECT_TRUE(HoldsBytes(Shadow, ShadowBefore));
    }
    EXPECT_EQ(testsupport::QueryColumn(Database, SDBIDQuery, "V_STRING"), OldId);
    const std::string Activated = Folder.File("activated.fdb");
    // Activating the shadow as a database of its own shows that it holds the same DBID as the
    // database.
    testsupport::ActivateShadowCopy(Shadow, Activated);
    EXPECT_EQ(testsupport::QueryColumn(Activated, SDBIDQuery, "V_STRING"), OldId);
  }
}
#endif

}  // namespace
}  // namespace app
