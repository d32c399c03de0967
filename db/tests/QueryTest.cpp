/*
 * Tests the query and transaction wrapper against a fresh copy of the demo database. The tests
 * cover reading rows until Eof, reading columns as text or integers, finding columns by name,
 * executing statements, calling a procedure, and cancelling a running statement through a stop
 * token. Each test gets an opened connection and a started transaction from SetUp, and all
 * statements run through one shared query bound to that transaction. Expected errors are compared
 * as a class name plus a message, through CatchError.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "db/IBDatabase.h"
#include "db/IBErrors.h"
#include "db/tests/DemoFixture.h"
#include "testsupport/CaughtError.h"
#include "testsupport/FixtureDatabase.h"

namespace dbtest {
namespace {

using testsupport::CatchError;
using testsupport::TCaughtError;

class QueryTest : public DemoDatabaseTest {
protected:
  void SetUp() override {
    // The connection is opened first, so the transaction started next has a live database to run
    // on.
    OpenDemo();
    Transaction.StartTransaction();
  }

  // Opens "SELECT <expression> AS V FROM RDB$DATABASE": one row, one column named V.
  void OpenValue(const std::string& AExpression) {
    // The expression is pasted in as SQL text rather than bound as a parameter, so each case is
    // read with the type its CAST gives.
    Query.SetSQL("SELECT " + AExpression + " AS V FROM RDB$DATABASE");
    Query.Open();
  }

  // Members are built in declaration order, and Query takes both Database and Transaction, so
  // Transaction must stay declared before Query.
  db::TIBTransaction Transaction{Database};
  db::TIBQuery Query{Database, Transaction};
};

TEST_F(QueryTest, ReadsTheServiceVariablesWithTheWizardsStatement) {
  Query.SetSQL("SELECT ID, S_PARAM, V_INTEGER, V_FLOAT, V_STRING, V_TIMESTAMP FROM SYS_VAR;");
  std::vector<std::pair<std::string, std::int32_t>> Rows;
  // Open moves to the first row, and the loop reads each row until Next steps past the last one.
  for (Query.Open(); !Query.Eof(); Query.Next()) {
    Rows.emplace_back(Query.FieldAsString("S_PARAM"), Query.FieldAsInteger("V_INTEGER"));
  }
  const std::vector<std::pair<std::string, std::int32_t>> Expected = {
      {"DBID", 0}, {"MAJORVERSION", 1}, {"MINORVERSION", 2}, {"BUILDVERSION", 1}};
  EXPECT_EQ(Rows, Expected);
  EXPECT_TRUE(Query.Eof());
  // Calling Next at the end must leave the query at its end rather than fail.
  Query.Next();
  EXPECT_TRUE(Query.Eof());
}

TEST_F(QueryTest, ReadsColumnsAsText) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"CAST('AB' AS CHAR(5))", "AB   "},
      {"CAST('AB  ' AS VARCHAR(5))", "AB  "},
      {"CAST(NULL AS INTEGER)", ""},
      {"CAST(NULL AS VARCHAR(5))", ""},
      {"CAST(-32768 AS SMALLINT)", "-32768"},
      {"CAST(2147483647 AS INTEGER)", "2147483647"},
      {"CAST(-9000000000 AS BIGINT)", "-9000000000"},
      {"CAST(123.45 AS NUMERIC(9,2))", "123.45"},
      {"CAST(-0.05 AS NUMERIC(18,2))", "-0.05"},
      {"CAST(1 AS NUMERIC(1,0))", "1"},
      {"CAST(1.5 AS DOUBLE PRECISION)", "1.5"},
      {"CAST(0.25 AS FLOAT)", "0.25"},
      {"CAST('2011-03-01' AS DATE)", "2011-03-01"},
      {"CAST('10:15:30' AS TIME)", "10:15:30"},
      {"CAST('1858-11-16 23:59:59' AS TIMESTAMP)", "1858-11-16 23:59:59"},
      {"TRUE", "TRUE"},
  };
  for (const auto& [Expression, Expected] : Cases) {
    // SCOPED_TRACE names the expression in any failure, since all cases share one EXPECT line.
    // NULL reads as an empty string, CHAR keeps its padding, and VARCHAR keeps only the spaces it
    // was given.
    SCOPED_TRACE(Expression);
    OpenValue(Expression);
    EXPECT_EQ(Query.FieldAsString("V"), Expected);
  }
}

TEST_F(QueryTest, ReadsIntegersAndRefusesWhatIsNoInteger) {
  const std::vector<std::pair<std::string, std::int32_t>> Integers = {
      {"CAST(NULL AS INTEGER)", 0},        {"CAST(NULL AS VARCHAR(3))", 0},
      {"CAST(-42 AS SMALLINT)", -42},      {"CAST(7 AS BIGINT)", 7},
      {"CAST(1 AS NUMERIC(1,0))", 1},      {"'42'", 42},
      {"CAST('-42' AS CHAR(6))", -42},
  };
  for (const auto& [Expression, Expected] : Integers) {
    SCOPED_TRACE(Expression);
    OpenValue(Expression);
    // NULL of any type reads as 0, and text holding a whole number is parsed, trailing CHAR
    // padding included.
    EXPECT_EQ(Query.FieldAsInteger("V"), Expected);
  }
  const std::vector<std::pair<std::string, std::string>> Refused = {
      {"'abc'", "'abc' is not a valid integer value"},
      {"'12abc'", "'12abc' is not a valid integer value"},
      {"CAST(9000000000 AS BIGINT)", "9000000000 is not a valid integer value"},
      {"CAST(1.5 AS NUMERIC(9,2))", "Invalid data conversion"},
      {"CAST(1.5 AS DOUBLE PRECISION)", "Invalid data conversion"},
      {"CAST('2011-03-01' AS DATE)", "Invalid data conversion"},
  };
  for (const auto& [Expression, Message] : Refused) {
    SCOPED_TRACE(Expression);
    OpenValue(Expression);
    // Unparsable text and a BIGINT beyond 32 bits report the value itself, while numbers with a
    // fraction and dates report a general conversion error.
    EXPECT_EQ(CatchError([&] { (void)Query.FieldAsInteger("V"); }),
              (TCaughtError{"EConvertError", Message}));
  }
}

TEST_F(QueryTest, FindsColumnsByNameInAnyLetterCase) {
  Query.SetSQL("SELECT S_PARAM, V_INTEGER AS \"Major\" FROM SYS_VAR WHERE ID = 2");
  Query.Open();
  // The quoted alias Major is found as major and MAJOR, so lookup ignores case even for quoted
  // names, and the aliased column can no longer be found by its source name.
  EXPECT_EQ(Query.FieldAsString("s_param"), "MAJORVERSION");
  EXPECT_EQ(Query.FieldAsInteger("major"), 1);
  EXPECT_EQ(Query.FieldAsInteger("MAJOR"), 1);
  EXPECT_EQ(CatchError([&] { (void)Query.FieldAsString("V_INTEGER"); }),
            (TCaughtError{"EIBClientError", "Field \"V_INTEGER\" not found"}));
}

TEST_F(QueryTest, AnEmptyResultIsAtItsEndAtOnce) {
  Query.SetSQL("SELECT S_PARAM FROM SYS_VAR WHERE ID < 0");
  Query.Open();
  // Active stays true without any row, so being open and being at the end are separate states.
  EXPECT_TRUE(Query.Active());
  EXPECT_TRUE(Query.Eof());
}

TEST_F(QueryTest, ExecutesSchemaStatementsAndSendsParametersAsNull) {
  Query.SetSQL("ALTER TABLE T_PROJECT ADD ICONID INTEGER");
  // A schema change first, then an insert whose two markers get no values; the later COUNT shows
  // they arrive as NULL.
  Query.ExecSQL();
  Query.SetSQL("INSERT INTO SYS_VAR (ID, S_PARAM, V_INTEGER) VALUES (9, ?, ?)");
  Query.ExecSQL();
  EXPECT_FALSE(Query.Active());
  // Committed so the next transaction, started on the same object, sees the new column and row.
  Transaction.Commit();

  Transaction.StartTransaction();
  Query.SetSQL("SELECT COUNT(*) AS N FROM SYS_VAR WHERE ID = 9 AND S_PARAM IS NULL AND V_INTEGER IS NULL");
  Query.Open();
  EXPECT_EQ(Query.FieldAsInteger("N"), 1);

  // The same ALTER must now fail because the column exists, and the message joins each status line
  // with CR LF.
  Query.SetSQL("ALTER TABLE T_PROJECT ADD ICONID INTEGER");
  EXPECT_EQ(CatchError([&] { Query.ExecSQL(); }),
            (TCaughtError{"EIBInterBaseError",
                          "unsuccessful metadata update\r\n"
                          "ALTER TABLE T_PROJECT failed\r\n"
                          "violation of PRIMARY or UNIQUE KEY constraint \"RDB$INDEX_15\" on table "
                          "\"RDB$RELATION_FIELDS\"\r\n"
                          "Problematic key value is (\"RDB$FIELD_NAME\" = 'ICONID', "
                          "\"RDB$RELATION_NAME\" = 'T_PROJECT')"}));
}

TEST_F(QueryTest, AProcedureCallReturnsItsOutputParametersAsOneRow) {
  Query.SetSQL(
      "EXECUTE PROCEDURE INSERT_PROJECT('Tester', NULL, 1, 0, NULL, NULL, NULL, NULL, 0, NULL)");
  Query.Open();
  ASSERT_FALSE(Query.Eof());
  EXPECT_EQ(Query.FieldAsInteger("O_ID"), 3);  // the demo made projects 1 and 2
  Query.Next();
  EXPECT_TRUE(Query.Eof());
}

// A stop cancels the statement that runs, and one that starts after the stop (when there was
// nothing to cancel yet); once the canceller is gone the connection works as before.
TEST_F(QueryTest, AStopCancelsTheStatementThatRunsOrStartsUntilTheCancellerGoes) {
  const std::string Forever =
      "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 4000000000) DO I = I + 1; END";
  const TCaughtError Cancelled{"EIBInterBaseError", "operation was cancelled"};
  // Two rounds: first the stop arrives while the statement runs, then the stop is requested before
  // the statement starts.
  for (const bool StopFirst : {false, true}) {
    std::stop_source Stop;
    const db::TIBCancelOnStop CancelOnStop(Database, Stop.get_token());
    if (StopFirst) {
      Stop.request_stop();
    }
    // In the StopFirst round this later request_stop changes nothing, since a stop source is
    // stopped only once.
    std::thread Stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Stop.request_stop();
    });
    Query.SetSQL(Forever);
    EXPECT_EQ(CatchError([&] { Query.ExecSQL(); }), Cancelled) << (StopFirst ? "stopped first" : "stopped meanwhile");
    // Joined inside the loop because the thread refers to this round's Stop, which is destroyed at
    // the end of the iteration.
    Stopper.join();
  }
  OpenValue("1");
  EXPECT_EQ(Query.FieldAsInteger("V"), 1);
}

}  // namespace
}  // namespace dbtest
