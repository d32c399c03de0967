/*
 * Opening a client database in the wizard and the checks that opening runs: a database of the
 * right structure and version stays open, while one with an extra or missing table, bad service
 * rows, another version, a missing file or a file that is no database is refused and left closed.
 * Each test starts the wizard in SetUp, bends a demo database with SQL, calls DataBaseConnect, and
 * compares the log lines and message boxes that the fixture's screen caught. Some tests restart
 * the wizard with a client library that fails a chosen call, or with a package that brings its own
 * verification list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tests/MemoryResources.h"
#include "app/tests/WizardFixture.h"
#include "db/IBCreate.h"
#include "testsupport/FaultyClientLibrary.h"

namespace app {
namespace {

using ::testing::ElementsAre;

// These log lines are compared whole; the connecting line has the file's path and "..." after it.
const std::string SConnecting = "Подключение к базе данных ";
const std::string SConnected = "Подготовка к обновлению и проверка базы данных завершена";
const std::string SUnknownStructure = "Ошибка: Неизвестная структура базы данных";
const std::string SServiceDataError = "Ошибка: Ошибка чтения служебных данных";
const std::string SUnsupportedVersion = "Ошибка: Неподдерживаемая версия базы данных";

class Connection : public testing::TWizardFixture {
protected:
  // Every test begins with a wizard started on the fixture's default package.
  void SetUp() override { StartWizard(); }
};

TEST_F(Connection, AClientDatabaseOfTheRightVersionPassesAndStaysOpen) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  EXPECT_TRUE(FWizard->Run().DataBaseConnect(File));
  EXPECT_TRUE(FWizard->Run().Database().Connected());
  EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "...", SConnected));
  EXPECT_TRUE(FScreen.Boxes.empty());
  // The demo database reads as version 1.2.1, the version the default package expects.
  EXPECT_EQ(FWizard->Run().ReadDBVer(), (package::TEBDataVaseVersion{1, 2, 1}));

  FScreen.Log.clear();
  // A second connect to an open database fails and logs nothing, and the first connection stays as
  // it was.
  EXPECT_FALSE(FWizard->Run().DataBaseConnect(File)) << "already open";
  EXPECT_TRUE(FScreen.Log.empty());
  FWizard->Run().DataBaseDisconnect();
  EXPECT_FALSE(FWizard->Run().Database().Connected());
}

TEST_F(Connection, OldDialectDatabaseOpensWithoutAWord) {
  // The third argument makes the demo database in SQL dialect 1, which must open with no box.
  const std::string File = testsupport::MakeDemoDatabase(FFolder, "dialect1.fdb", 1);
  EXPECT_TRUE(FWizard->Run().DataBaseConnect(File));
  EXPECT_TRUE(FScreen.Boxes.empty());
  EXPECT_EQ(FWizard->Run().Database().SQLDialect(), 1);
}

// One way of bending the demo database, with the one refusal line expected after the connecting
// line.
struct TBentDatabase {
  const char* Name;
  std::vector<std::string> Statements;
  std::string Refusal;  // empty: the database passes
};

void PrintTo(const TBentDatabase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class BentDatabase : public Connection, public ::testing::WithParamInterface<TBentDatabase> {};

// Statements run in order on a fresh demo database before the wizard connects.
TEST_P(BentDatabase, IsRefusedWithTheFirstFailingCheckAndClosed) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  for (const std::string& Statement : GetParam().Statements) {
    testsupport::ExecuteSql(File, Statement);
  }
  const bool Connected = FWizard->Run().DataBaseConnect(File);
  if (GetParam().Refusal.empty()) {
    EXPECT_TRUE(Connected);
    EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "...", SConnected));
  } else {
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(FWizard->Run().Database().Connected());
    // Only the connecting line and the first refusal come out, so later checks never log.
    EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "...", GetParam().Refusal));
  }
  EXPECT_TRUE(FScreen.Boxes.empty());
}

// Names in CHAR(20) are padded with blanks, so they fail as the trailing-blank case does.
const std::string RecreateSysVarAsChar =
    "RECREATE TABLE SYS_VAR (ID INTEGER, S_PARAM CHAR(20), V_INTEGER INTEGER, V_FLOAT DOUBLE PRECISION, "
    "V_STRING VARCHAR(255), V_TIMESTAMP TIMESTAMP)";

INSTANTIATE_TEST_SUITE_P(
    Checks, BentDatabase,
    ::testing::Values(
        TBentDatabase{"ExtraTable", {"CREATE TABLE T_EXTRA (ID INTEGER)"}, SUnknownStructure},
        TBentDatabase{"MissingTable", {"DROP TABLE T_FAVORITES"}, SUnknownStructure},
        TBentDatabase{"OneSwappedForAnother", {"DROP TABLE T_FAVORITES", "CREATE TABLE T_FAVORITE (ID INTEGER)"},
                      SUnknownStructure},
        TBentDatabase{"NoDbid", {"DELETE FROM SYS_VAR WHERE S_PARAM = 'DBID'"}, SServiceDataError},
        TBentDatabase{"NoBuildVersion", {"DELETE FROM SYS_VAR WHERE S_PARAM = 'BUILDVERSION'"}, SServiceDataError},
        TBentDatabase{"MixedCaseName", {"UPDATE SYS_VAR SET S_PARAM = 'MajorVersion' WHERE S_PARAM = 'MAJORVERSION'"}, ""},
        TBentDatabase{"NameWithTrailingBlank",
                      {"UPDATE SYS_VAR SET S_PARAM = 'MAJORVERSION ' WHERE S_PARAM = 'MAJORVERSION'"}, SServiceDataError},
        TBentDatabase{"FixedLengthNames",
                      {RecreateSysVarAsChar,
                       "INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) SELECT 1, 'DBID', 7 FROM RDB$DATABASE",
                       "INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) SELECT 2, 'MAJORVERSION', 1 FROM RDB$DATABASE",
                       "INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) SELECT 3, 'MINORVERSION', 2 FROM RDB$DATABASE",
                       "INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) SELECT 4, 'BUILDVERSION', 1 FROM RDB$DATABASE"},
                      SServiceDataError},
        TBentDatabase{"OtherVersion", {"UPDATE SYS_VAR SET V_INTEGER = 3 WHERE S_PARAM = 'MINORVERSION'"},
                      SUnsupportedVersion},
        TBentDatabase{"VersionInLow16Bits", {"UPDATE SYS_VAR SET V_INTEGER = 65537 WHERE S_PARAM = 'MAJORVERSION'"}, ""},
        TBentDatabase{"LaterRowWins",
                      {"INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) VALUES (99, 'minorversion', 9)"},
                      SUnsupportedVersion}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The connect fails on version 0.2.1; ReadDBVer still returns what was read, with the null major
// as 0.
TEST_F(Connection, NullVersionIsReadAsZero) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  testsupport::ExecuteSql(File, "UPDATE SYS_VAR SET V_INTEGER = NULL WHERE S_PARAM = 'MAJORVERSION'");
  EXPECT_FALSE(FWizard->Run().DataBaseConnect(File));
  EXPECT_EQ(FWizard->Run().ReadDBVer(), (package::TEBDataVaseVersion{0, 2, 1}));
}

TEST_F(Connection, UnreadableServiceTableShowsTheErrorInAnApplicationBox) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  // Dropping V_FLOAT makes the service table's read fail; the engine's error names the column.
  testsupport::ExecuteSql(File, "ALTER TABLE SYS_VAR DROP V_FLOAT");
  EXPECT_FALSE(FWizard->Run().DataBaseConnect(File));
  ASSERT_EQ(FScreen.Boxes.size(), 1U);
  EXPECT_EQ(FScreen.Boxes[0].Caption, "EIBInterBaseError");
  EXPECT_NE(FScreen.Boxes[0].Text.find("V_FLOAT"), std::string::npos) << FScreen.Boxes[0].Text;
  EXPECT_EQ(FScreen.Boxes[0].Owner, TMessageOwner::Application);
  EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "...", SServiceDataError));
  EXPECT_FALSE(FWizard->Run().Database().Connected());
}

TEST_F(Connection, AFileThatIsNoDatabaseShowsTheEngineErrorInABoxWithoutOwner) {
  const std::string File = FFolder.File("notes.fdb");
  // A text file with a database's extension gets past the file checks but not the engine's open.
  std::ofstream(testsupport::PathOf(File)) << "These are not the pages of a database.\n";
  EXPECT_FALSE(FWizard->Run().DataBaseConnect(File));
  ASSERT_EQ(FScreen.Boxes.size(), 1U);
  const TMessageBox& Box = FScreen.Boxes[0];
  EXPECT_EQ(Box.Caption, "EIBInterBaseError");
  EXPECT_EQ(Box.Owner, TMessageOwner::None);
  EXPECT_EQ(Box.Icon, TMessageIcon::Error);
  EXPECT_FALSE(Box.Text.empty());
  // The engine's text is shown without a trailing period.
  EXPECT_NE(Box.Text.back(), '.');
  // No refusal line follows, because the engine's box took its place.
  EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "..."));
}

// Closing the database: an error of the detach shows in a box without an owner and the
// connection counts as closed; a transaction left open whose commit fails is rolled back
// without a word.
TEST_F(Connection, CloseErrorsAreShownOrSwallowedAsTheComponentsDo) {
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  // The first detach reports a failure after it has run, so the box shows up while the connection
  // still counts as closed.
  FClientLibrary = testsupport::FaultyClientLibrary(testsupport::TClientCall::DetachDatabase, 1,
                                                    testsupport::TClientFailure::After);
  StartWizard();
  ASSERT_TRUE(FWizard->Run().DataBaseConnect(File));
  FWizard->Run().DataBaseDisconnect();
  EXPECT_FALSE(FWizard->Run().Database().Connected());
  ASSERT_EQ(FScreen.Boxes.size(), 1U);
  EXPECT_EQ(FScreen.Boxes[0].Caption, "EIBInterBaseError");
  EXPECT_EQ(FScreen.Boxes[0].Text, "lock conflict on no wait transaction");
  EXPECT_EQ(FScreen.Boxes[0].Owner, TMessageOwner::None);

  // The fourth commit fails before it runs: three commits happen during the connect, so the
  // failing one is the commit that the disconnect attempts.
  FClientLibrary = testsupport::FaultyClientLibrary(testsupport::TClientCall::CommitTransaction, 4,
                                                    testsupport::TClientFailure::Before);
  StartWizard();
  // Commits three times: the table list, the service table, the list of shadows.
  ASSERT_TRUE(FWizard->Run().DataBaseConnect(File));
  db::TIBTransaction Open(FWizard->Run().Database());
  Open.StartTransaction();
  {
    db::TIBQuery Change(FWizard->Run().Database(), Open);
    Change.SetSQL("UPDATE T_PROJECT SET S_CATEGORY = 'never committed'");
    Change.ExecSQL();
  }
  FWizard->Run().DataBaseDisconnect();
  EXPECT_FALSE(FWizard->Run().Database().Connected());
  EXPECT_FALSE(Open.InTransaction());
  EXPECT_TRUE(FScreen.Boxes.empty());
  // The normal client library is restored so that the query reads the file as it is; a count of 0
  // shows the update was rolled back.
  FClientLibrary.reset();
  EXPECT_THAT(testsupport::QueryColumn(File, "SELECT COUNT(*) AS N FROM T_PROJECT WHERE S_CATEGORY = 'never committed'",
                                       "N"),
              ElementsAre("0"));
}

TEST_F(Connection, MissingFilesAndFoldersAreRefusedBeforeOpening) {
  // A folder in place of the file gets the not-found refusal; a file in a folder that does not
  // exist gets the refusal saying it cannot be changed.
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {FFolder.File("missing.fdb"), "Ошибка: Файл базы данных не найден"},
      {testsupport::Utf8Of(FFolder.Path()), "Ошибка: Файл базы данных не найден"},
      {FFolder.File("no-such-folder/client.fdb"), "Ошибка: Файл базы данных не может быть изменен"},
  };
  for (const auto& [File, Refusal] : Cases) {
    FScreen.Log.clear();
    EXPECT_FALSE(FWizard->Run().DataBaseConnect(File)) << File;
    EXPECT_THAT(Messages(), ElementsAre(SConnecting + File + "...", Refusal));
  }
  EXPECT_TRUE(FScreen.Boxes.empty());
}

// A verification list that names a table twice checks only that the count matches and that
// each named table is there.
TEST_F(Connection, TableNamedTwiceInThePackagePassesWhenTheCountMatches) {
  // Three entries, with SYS_VAR in two letter cases, match a database of three tables even though
  // T_OTHER is named nowhere.
  const std::string Descriptor =
      "[FromKvornInfo]\r\nMajorVersion=1\r\nMinorVersion=2\r\nBuildVersion=1\r\n"
      "[ToKvornInfo]\r\nMajorVersion=1\r\nMinorVersion=2\r\nBuildVersion=1\r\n"
      "[FromDBVerif]\r\ntablescount=3\r\nt0=sys_var\r\nt1=SYS_VAR\r\nt2=T_PROJECT\r\n";
  const testing::TMemoryResources Package(Descriptor, "SELECT 1 FROM RDB$DATABASE;");
  StartWizard(Package);
  const std::string File = FFolder.File("small.fdb");
  // The small database is made from nothing, so it has only the tables created below.
  db::CreateDatabase(testsupport::ClientLibrary(), File);
  for (const char* Statement :
       {"CREATE TABLE SYS_VAR (ID INTEGER, S_PARAM VARCHAR(64), V_INTEGER INTEGER, V_FLOAT DOUBLE PRECISION, "
        "V_STRING VARCHAR(255), V_TIMESTAMP TIMESTAMP)",
        "CREATE TABLE T_PROJECT (ID INTEGER)", "CREATE TABLE T_OTHER (ID INTEGER)",
        "INSERT INTO SYS_VAR (S_PARAM, V_INTEGER) VALUES ('DBID', 1)",
        "INSERT INTO SYS_VAR (S_PARAM, V_INTEGER) VALUES ('MAJORVERSION', 1)",
        "INSERT INTO SYS_VAR (S_PARAM, V_INTEGER) VALUES ('MINORVERSION', 2)",
        "INSERT INTO SYS_VAR (S_PARAM, V_INTEGER) VALUES ('BUILDVERSION', 1)"}) {
    testsupport::ExecuteSql(File, Statement);
  }
  EXPECT_TRUE(FWizard->Run().DataBaseConnect(File));
}

}  // namespace
}  // namespace app
