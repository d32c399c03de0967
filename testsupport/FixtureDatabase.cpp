/*
 * Gives tests the engine release, the client library, demo databases and short-lived connections.
 * ExecuteSql and QueryColumn each take the library from ClientLibrary and open a connection as
 * SYSDBA through OpenDatabase. Each then works inside one transaction, commits and closes, so no
 * connection stays open between calls.
 */
#include "testsupport/FixtureDatabase.h"

#include <cstdlib>
#include <stdexcept>

#include "tools/DemoDatabase.h"

namespace testsupport {

namespace {

// Open connection with the wizard's own settings.
void OpenDatabase(db::TIBDatabase& ADatabase, const std::string& AFile) {
  ADatabase.SetDatabaseName(AFile);
  ADatabase.Params().push_back("user_name=SYSDBA");
  ADatabase.Open();
}

}  // namespace

int EngineRelease() {
  const char* Named = std::getenv("DBUPDATE_TEST_FIREBIRD_RELEASE");
  // An unset or empty variable means release 3; any other value is the leading number as std::atoi
  // reads it.
  return Named != nullptr && *Named != '\0' ? std::atoi(Named) : 3;
}

db::TOdsVersion EngineOds() {
  const auto Ods = db::OdsWrittenBy(EngineRelease());
  // A release with no known structure throws std::invalid_argument rather than falling back on a
  // default.
  if (!Ods) {
    throw std::invalid_argument("DBUPDATE_TEST_FIREBIRD_RELEASE names no release the program knows");
  }
  return *Ods;
}

std::shared_ptr<const db::TIBClientLibrary> ClientLibrary() { return db::TIBClientLibrary::Load(); }

std::string MakeDemoDatabase(const TTempFolder& AFolder, const std::string& AName, int ADialect) {
  const std::string Path = AFolder.File(AName);
  demodb::CreateDemoDatabase(ClientLibrary(), Path, ADialect);
  return Path;
}

void ExecuteSql(const std::string& ADatabaseFile, const std::string& ASQL) {
  db::TIBDatabase Database(ClientLibrary());
  OpenDatabase(Database, ADatabaseFile);
  db::TIBTransaction Transaction(Database);
  Transaction.StartTransaction();
  {
    db::TIBQuery Query(Database, Transaction);
    Query.SetSQL(ASQL);
    Query.ExecSQL();
  }
  Transaction.Commit();
  Database.Close();
}

std::vector<std::string> QueryColumn(const std::string& ADatabaseFile, const std::string& ASQL,
                                     const std::string& AColumn) {
  db::TIBDatabase Database(ClientLibrary());
  OpenDatabase(Database, ADatabaseFile);
  db::TIBTransaction Transaction(Database);
  Transaction.StartTransaction();
  std::vector<std::string> Values;
  {
    db::TIBQuery Query(Database, Transaction);
    Query.SetSQL(ASQL);
    for (Query.Open(); !Query.Eof(); Query.Next()) {
      Values.push_back(Query.FieldAsString(AColumn));
    }
  }
  Transaction.Commit();
  Database.Close();
  return Values;
}

}  // namespace testsupport
