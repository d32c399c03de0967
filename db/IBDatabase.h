#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace db {

// Names under which the client library is looked for, in this order. On Windows the program
// itself looks first in its own folder and last in the installed server's
// (WindowsClientLibraryCandidates); these bare names are what is left without either.
#ifdef _WIN32
inline const std::vector<std::string> ClientLibraryNames{"gds32.dll", "fbclient.dll"};
#else
inline const std::vector<std::string> ClientLibraryNames{"libfbclient.so.2"};
#endif

// The database client library, loaded once and shared by every component that uses it.
class TIBClientLibrary {
public:
  // The first of ANames that loads with all its entry points. Throws EIBClientLibraryNotFound
  // "InterBase library <name> not found in the path. Please install InterBase to use this
  // functionality", naming the first of ANames without its folder, when none does.
  [[nodiscard]] static std::shared_ptr<const TIBClientLibrary> Load(
      const std::vector<std::string>& ANames = ClientLibraryNames);
  [[nodiscard]] static std::shared_ptr<const TIBClientLibrary> Load(const std::string& AFileName) {
    return Load(std::vector<std::string>{AFileName});
  }

  // The Firebird release of the library (3 for Firebird 3), and with it which on-disk structures
  // its embedded engine opens (see DatabaseHeader.h); none when the library does not say.
  [[nodiscard]] std::optional<int> ClientMajorVersion() const;
  // The library's own text of its version ("WI-V3.0.10.33601 Firebird 3.0"); empty when the
  // library does not say.
  [[nodiscard]] std::string ClientVersionText() const;
  // The name it was loaded under: a bare name or a full path.
  [[nodiscard]] const std::string& FileName() const;
  // The providers the library tries, in order, for ADatabaseFile, as its configuration names them
  // (Providers in firebird.conf, or in the database's entry of databases.conf): "Remote",
  // "Engine13", "Loopback" for Firebird 4 as installed. None from a library without that
  // configuration (before Firebird 3) or one that does not tell it.
  [[nodiscard]] std::optional<std::vector<std::string>> ConfiguredProviders(const std::string& ADatabaseFile) const;

  struct TApi;  // the library's entry points; see FbApi.h
  [[nodiscard]] const TApi& Api() const { return *FApi; }

  explicit TIBClientLibrary(std::unique_ptr<TApi> AApi);
  ~TIBClientLibrary();
  TIBClientLibrary(const TIBClientLibrary&) = delete;
  TIBClientLibrary& operator=(const TIBClientLibrary&) = delete;

private:
  std::unique_ptr<TApi> FApi;
};

class TIBTransaction;
class TIBQuery;

// A connection to one database file. All text (file name, SQL, results) is UTF-8 here and
// crosses to the library in the locale's character set (connection character set NONE).
class TIBDatabase {
public:
  explicit TIBDatabase(std::shared_ptr<const TIBClientLibrary> ALibrary);
  // Closes the connection if it is still open, committing any active transaction.
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  void SetDatabaseName(std::string AName) { FDatabaseName = std::move(AName); }
  [[nodiscard]] const std::string& DatabaseName() const { return FDatabaseName; }
  // Connection parameters as "name=value" lines; only "user_name" is understood, and it is
  // sent as the one item of a version-1 parameter block.
  [[nodiscard]] std::vector<std::string>& Params() { return FParams; }

  // Requested SQL dialect (3). After Open it is lowered, silently, to the database's own.
  void SetSQLDialect(int ADialect) { FSQLDialect = ADialect; }
  [[nodiscard]] int SQLDialect() const { return FSQLDialect; }
  [[nodiscard]] int DBSQLDialect() const { return FDBSQLDialect; }

  // Throws EIBClientError (already open, no name) or EIBInterBaseError.
  void Open();
  // Closes queries, commits active transactions (rolling back, silently, one whose commit
  // fails), detaches. Counts as closed afterwards even when the detach throws.
  void Close();
  [[nodiscard]] bool Connected() const;
  // Asks the server to cancel the statement that another thread runs on this connection now:
  // that statement fails with "operation was cancelled". Nothing happens when no statement
  // runs or the connection is closed. The one call that may be made while another thread uses
  // the connection; the caller keeps Open and Close from running meanwhile.
  void CancelOperation() const noexcept;

  // Names of the user tables in the server's order, trailing blanks removed; read in an
  // internal transaction that is committed afterwards.
  [[nodiscard]] std::vector<std::string> GetTableNames();

  [[nodiscard]] const TIBClientLibrary& Library() const { return *FLibrary; }

  struct TImpl;  // handles in the library's own types
  [[nodiscard]] TImpl& Impl() const { return *FImpl; }

private:
  friend class TIBTransaction;
  void AttachTransaction(TIBTransaction* ATransaction);
  void DetachTransaction(TIBTransaction* ATransaction) noexcept;

  std::shared_ptr<const TIBClientLibrary> FLibrary;
  std::unique_ptr<TImpl> FImpl;
  std::string FDatabaseName;
  std::vector<std::string> FParams;
  int FSQLDialect = 3;
  int FDBSQLDialect = 0;
  std::vector<TIBTransaction*> FTransactions;
};

// While it lives, a stop requested through AStop (from any thread) cancels the statement that
// runs on ADatabase, and every statement that starts after it until this object goes: a stop
// that comes just before a statement starts, when there is nothing to cancel yet, stops that
// statement all the same. Once the destructor returns, no cancel is on its way any more.
class TIBCancelOnStop {
public:
  TIBCancelOnStop(const TIBDatabase& ADatabase, const std::stop_token& AStop);
  ~TIBCancelOnStop();
  TIBCancelOnStop(const TIBCancelOnStop&) = delete;
  TIBCancelOnStop& operator=(const TIBCancelOnStop&) = delete;

private:
  void StartCancelling();
  void CancelUntilFinished();

  const TIBDatabase& FDatabase;
  std::mutex FMutex;
  std::condition_variable FFinishedChanged;
  bool FFinished = false;
  std::thread FCanceller;
  // Last: registered once everything it uses exists, and gone first.
  std::optional<std::stop_callback<std::function<void()>>> FOnStop;
};

// A transaction on one database, started with no parameter block (the library's defaults).
// It never starts by itself.
class TIBTransaction {
public:
  explicit TIBTransaction(TIBDatabase& ADefaultDatabase);
  // Rolls back if still active; never throws.
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  // EIBClientError "Transaction is active" or "Cannot perform operation -- DB is not open".
  void StartTransaction();
  // Full (not retaining); close every query open on the transaction first.
  void Commit();
  void Rollback();
  void CommitRetaining();
  void RollbackRetaining();
  [[nodiscard]] bool InTransaction() const;
  [[nodiscard]] TIBDatabase& DefaultDatabase() const { return FDatabase; }

  struct TImpl;
  [[nodiscard]] TImpl& Impl() const { return *FImpl; }

private:
  friend class TIBQuery;
  friend class TIBDatabase;
  friend class TIBTransactionScope;
  void RollbackQuietly() noexcept;
  void AttachQuery(TIBQuery* AQuery);
  void DetachQuery(TIBQuery* AQuery) noexcept;
  void CloseQueries() noexcept;
  // The database is being destroyed first: nothing may reach it through this transaction or
  // its queries any more.
  void ForgetDatabase(const TIBDatabase* ADatabase) noexcept;

  TIBDatabase& FDatabase;
  std::unique_ptr<TImpl> FImpl;
  std::vector<TIBQuery*> FQueries;
};

// One piece of work in a transaction: started here, and rolled back when this goes unless it was
// committed, whatever leaves the scope (an error, a stop, a return). A rollback that fails there
// is dropped: the engine undoes a transaction that is never committed.
class TIBTransactionScope {
public:
  // Starts ATransaction; throws as StartTransaction does.
  explicit TIBTransactionScope(TIBTransaction& ATransaction);
  ~TIBTransactionScope() { FTransaction.RollbackQuietly(); }
  TIBTransactionScope(const TIBTransactionScope&) = delete;
  TIBTransactionScope& operator=(const TIBTransactionScope&) = delete;

  void Commit() { FTransaction.Commit(); }
  void Rollback() { FTransaction.Rollback(); }

private:
  TIBTransaction& FTransaction;
};

// A DSQL statement in a transaction. Every input parameter ("?") is sent as NULL.
class TIBQuery {
public:
  TIBQuery(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
  ~TIBQuery();
  TIBQuery(const TIBQuery&) = delete;
  TIBQuery& operator=(const TIBQuery&) = delete;

  void SetSQL(std::string ASQL);
  [[nodiscard]] const std::string& SQL() const { return FSQL; }

  // Prepares and executes; for a statement that returns rows, the first row (if any) is
  // current afterwards. EIBClientError "Transaction is not active" / "Cannot perform operation
  // -- DB is not open" before anything is sent; EIBInterBaseError from the server.
  void Open();
  // Prepares and executes a statement of any kind, keeping no cursor open.
  void ExecSQL();
  void Close() noexcept;
  [[nodiscard]] bool Active() const;
  [[nodiscard]] bool Eof() const;
  void Next();

  // The current row's column by name (letter case ignored). A fixed-length CHAR keeps its
  // trailing blanks; NULL reads as empty text or 0. Throws EIBClientError for an unknown name.
  [[nodiscard]] std::string FieldAsString(std::string_view AName) const;
  [[nodiscard]] std::int32_t FieldAsInteger(std::string_view AName) const;
  [[nodiscard]] bool FieldIsNull(std::string_view AName) const;

  struct TImpl;

private:
  friend class TIBTransaction;
  TIBDatabase& FDatabase;
  TIBTransaction& FTransaction;
  std::string FSQL;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace db
