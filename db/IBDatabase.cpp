/*
 * Loads the client library by resolving its entry points into a TApi, and builds the connection,
 * transaction and cancel classes on it. A database keeps raw pointers to its transactions, and a
 * transaction keeps raw pointers to its queries. Whichever side is destroyed first unregisters
 * itself or tells the other side to forget it, so destruction may happen in any order. Open builds
 * a parameter block, attaches, then reads the database's dialect. Close commits each active
 * transaction before detaching. TIBCancelOnStop turns a stop request into repeated cancel calls on
 * a helper thread until it is destroyed.
 */
#include "db/IBDatabase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string_view>
#include <utility>

#include "db/IBErrors.h"
#include "db/IBImpl.h"
#include "db/IBStatus.h"
#include "platform/FileOperations.h"
#include "platform/TextCodec.h"

namespace db {

namespace {

// Only user tables: a NULL view BLR leaves out views, and system flag 0 leaves out system tables.
constexpr const char* TableNamesSQL =
    "Select RDB$RELATION_NAME from RDB$RELATIONS  where RDB$VIEW_BLR is NULL and "
    "RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME";
// Also the dialect assumed when the database does not report one.
constexpr int LowestDialect = 1;

// The message names the file part only, as the header promises: the folder of a full path is
// dropped.
EIBClientLibraryNotFound LibraryNotFound(const std::string& AFileName, std::vector<TClientLoadAttempt> AAttempts) {
  return EIBClientLibraryNotFound("InterBase library " + platform::SplitPath(AFileName).FileName +
                                      " not found in the path. "
                                      "Please install InterBase to use this functionality",
                                  std::move(AAttempts));
}

// Any loader failure without a match of its own is reported as NotFound.
TClientLoadFailure FailureOf(platform::TDynamicLibrary::TLoadFailure AFailure) {
  switch (AFailure) {
    case platform::TDynamicLibrary::TLoadFailure::OtherBitness:
      return TClientLoadFailure::OtherBitness;
    case platform::TDynamicLibrary::TLoadFailure::DependencyMissing:
      return TClientLoadFailure::DependencyMissing;
    default:
      return TClientLoadFailure::NotFound;
  }
}

// The library's entry points, or why there are none: the library or one of them is missing.
std::unique_ptr<TIBClientLibrary::TApi> LoadEntryPoints(const std::string& AFileName, TClientLoadFailure& AFailure) {
  // The library is held inside the TApi, so the resolved pointers and the mapping stay together in
  // one object.
  auto Api = std::make_unique<TIBClientLibrary::TApi>();
  Api->Library = platform::TDynamicLibrary::Load(AFileName);
  if (!Api->Library.IsLoaded()) {
    AFailure = FailureOf(Api->Library.Failure());
    return nullptr;
  }
  // Set before resolving, so any required entry point that is missing returns nullptr with this
  // failure. Optional ones that are missing stay null and do not fail the load.
  AFailure = TClientLoadFailure::EntryPointsMissing;
#define DB_FB_RESOLVE_ENTRY(Name)                                                  \
  Api->Name = reinterpret_cast<decltype(Api->Name)>(Api->Library.FindSymbol(#Name)); \
  if (Api->Name == nullptr) {                                                      \
    return nullptr;                                                                \
  }
  DB_FB_ENTRY_POINTS(DB_FB_RESOLVE_ENTRY)
#undef DB_FB_RESOLVE_ENTRY
#define DB_FB_RESOLVE_OPTIONAL_ENTRY(Name) \
  Api->Name = reinterpret_cast<decltype(Api->Name)>(Api->Library.FindSymbol(#Name));
  DB_FB_OPTIONAL_ENTRY_POINTS(DB_FB_RESOLVE_OPTIONAL_ENTRY)
#undef DB_FB_RESOLVE_OPTIONAL_ENTRY
  Api->fb_get_master_interface =
      reinterpret_cast<decltype(Api->fb_get_master_interface)>(Api->Library.FindSymbol("fb_get_master_interface"));
  return Api;
}

// Strips isspace characters at both ends: " a b " gives "a b". For an all-blank text, First
// reaches end and Last reaches begin, so the result is empty.
std::string Trimmed(const std::string& AText) {
  const auto IsBlank = [](unsigned char C) { return std::isspace(C) != 0; };
  const auto First = std::find_if_not(AText.begin(), AText.end(), IsBlank);
  const auto Last = std::find_if_not(AText.rbegin(), AText.rend(), IsBlank).base();
  return First < Last ? std::string(First, Last) : std::string();
}

std::string LowerCase(std::string AText) {
  for (char& C : AText) {
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  return AText;
}

// Version 1 parameter block. Only the user name is understood: the connection sends no
// password, role or character set, whatever else the lines might ask for.
std::string BuildParameterBlock(const std::vector<std::string>& AParams) {
  // The block starts with its version byte. Each item that follows is a tag, a one-byte length,
  // then the value bytes.
  std::string Block(1, static_cast<char>(isc_dpb_version1));
  for (const std::string& Line : AParams) {
    // Blank lines add nothing.
    if (Trimmed(Line).empty()) {
      continue;
    }
    // Without '=', Equals is npos, so substr takes the whole line as the name and the value stays
    // empty.
    const std::size_t Equals = Line.find('=');
    // " User_Name = x" becomes "user_name", so the match ignores case and surrounding blanks.
    const std::string Name = LowerCase(Trimmed(Line.substr(0, Equals)));
    if (Name != "user_name") {
      throw EIBClientError("DPB Constant (" + Name + ") is unknown");
    }
    std::string Value =
        Equals == std::string::npos ? std::string() : platform::Utf8ToAnsi(Line.substr(Equals + 1));
    // The length must fit in one byte: a 300-byte converted value sends only its first 255 bytes.
    // Repeated user_name lines each add their own item.
    constexpr std::size_t MaxItemLength = 255;
    Value.resize(std::min(Value.size(), MaxItemLength));
    Block += static_cast<char>(isc_dpb_user_name);
    Block += static_cast<char>(static_cast<unsigned char>(Value.size()));
    Block += Value;
  }
  return Block;
}

int ReadDatabaseDialect(const TApi& AApi, isc_db_handle* AAttachment) {
  const char Items[] = {static_cast<char>(isc_info_db_sql_dialect),
                        static_cast<char>(isc_info_end)};
  // The reply is only a few bytes for this one item, so 32 bytes leaves ample room.
  std::vector<char> Answer(32, '\0');
  CallChecked(AApi, AApi.isc_database_info, AAttachment, static_cast<short>(sizeof Items), Items,
              static_cast<short>(Answer.size()), Answer.data());
  long Dialect = LowestDialect;
  // Databases older than the dialects do not know the item: they speak dialect 1.
  if (!ReadInfoInteger(AApi, Answer, static_cast<char>(isc_info_db_sql_dialect), Dialect)) {
    // Resetting keeps dialect 1 whatever the failed read left in Dialect.
    Dialect = LowestDialect;
  }
  return static_cast<int>(Dialect);
}

// Removes only trailing spaces: "ABC  " gives "ABC". For an all-space text, npos + 1 wraps to 0,
// so the whole text is erased.
std::string WithoutTrailingBlanks(std::string AText) {
  AText.erase(AText.find_last_not_of(' ') + 1);
  return AText;
}

// The release in the client's version text, "LI-V6.3.11.33637 Firebird 3.0" for Firebird 3. The
// "V6.3" before it, which isc_get_client_major_version also gives, is the InterBase level that
// Firebird 3 and later claim, not their release.
std::optional<int> FirebirdReleaseIn(std::string_view AVersionText) {
  // Reads at most 4 digits after "Firebird ": "Firebird 3.0" gives 3 and "Firebird 10.0" gives 10.
  constexpr std::string_view Product = "Firebird ";
  const std::size_t Found = AVersionText.find(Product);
  if (Found == std::string_view::npos) {
    return std::nullopt;
  }
  int Release = 0;
  std::size_t Pos = Found + Product.size();
  const std::size_t FirstDigit = Pos;
  for (; Pos < AVersionText.size() && std::isdigit(static_cast<unsigned char>(AVersionText[Pos])) != 0 &&
         Pos - FirstDigit < 4;
       ++Pos) {
    Release = Release * 10 + (AVersionText[Pos] - '0');
  }
  // Pos > FirstDigit requires at least one digit. "Firebird 0.9" or "Firebird x" gives no release.
  return Pos > FirstDigit && Release >= 1 ? std::optional<int>(Release) : std::nullopt;
}

}  // namespace

// ---- TIBClientLibrary ----

std::shared_ptr<const TIBClientLibrary> TIBClientLibrary::Load(const std::vector<std::string>& ANames) {
  // One entry per failed name, with its reason, carried by the exception.
  std::vector<TClientLoadAttempt> Attempts;
  for (const std::string& Name : ANames) {
    TClientLoadFailure Failure = TClientLoadFailure::NotFound;
    // The first name that resolves every required entry point wins; later names are not tried.
    if (auto Api = LoadEntryPoints(Name, Failure)) {
      return std::make_shared<const TIBClientLibrary>(std::move(Api));
    }
    Attempts.push_back({Name, Failure});
  }
  // The name the user knows to look for: the first, the library the client application ships.
  throw LibraryNotFound(ANames.empty() ? std::string() : ANames.front(), std::move(Attempts));
}

const std::string& TIBClientLibrary::FileName() const {
  return FApi->Library.FileName();
}

std::string TIBClientLibrary::ClientVersionText() const {
  if (FApi->isc_get_client_version == nullptr) {
    return {};
  }
  // The library copies its text (some 30 bytes) without being told the buffer's size.
  std::array<ISC_SCHAR, 256> Text{};
  FApi->isc_get_client_version(Text.data());
  Text.back() = '\0';
  return Text.data();
}

TIBClientLibrary::TIBClientLibrary(std::unique_ptr<TApi> AApi) : FApi(std::move(AApi)) {}

TIBClientLibrary::~TIBClientLibrary() = default;

std::optional<int> TIBClientLibrary::ClientMajorVersion() const { return FirebirdReleaseIn(ClientVersionText()); }

// ---- TIBDatabase ----

TIBDatabase::TIBDatabase(std::shared_ptr<const TIBClientLibrary> ALibrary)
    : FLibrary(std::move(ALibrary)), FImpl(std::make_unique<TImpl>(FLibrary)) {}

// Close errors are swallowed. The transactions are then told to forget this database, so their
// destructors never call DetachTransaction on a destroyed object.
TIBDatabase::~TIBDatabase() {
  try {
    Close();
  } catch (...) {
    // Nobody is left to tell.
  }
  for (TIBTransaction* Transaction : FTransactions) {
    Transaction->ForgetDatabase(this);
  }
}

// Open checks the state, then builds the block, which throws for unknown parameter names before
// anything is sent. Only then does it attach and read the dialect.
void TIBDatabase::Open() {
  if (Connected()) {
    throw EIBClientError(SDatabaseOpen);
  }
  if (FDatabaseName.empty()) {
    throw EIBClientError(SDatabaseNameMissing);
  }
  const std::string Block = BuildParameterBlock(FParams);
  const std::string FileName = platform::FileNameToAnsi(FDatabaseName);
  const TApi& Api = FLibrary->Api();
  CallChecked(Api, Api.isc_attach_database, static_cast<short>(0), FileName.c_str(),
              FImpl->Attachment.Get(), static_cast<short>(Block.size()), Block.data());
  try {
    // The attach has already succeeded here. If the dialect cannot be read, the code detaches
    // again, so Open never leaves a connection open whose dialect is unknown.
    FDBSQLDialect = ReadDatabaseDialect(Api, FImpl->Attachment.Get());
  } catch (...) {
    try {
      FImpl->Attachment.Detach();
    } catch (...) {
      // The first error is the one worth showing.
    }
    throw;
  }
  // The dialect is only ever lowered: requested 3 on a dialect-1 database gives 1, and requested 1
  // on a dialect-3 database stays 1.
  FSQLDialect = std::min(FSQLDialect, FDBSQLDialect);
}

void TIBDatabase::Close() {
  if (!Connected()) {
    return;
  }
  // The loop walks a copy of the list. A failing commit falls back to a quiet rollback of the
  // handle, so no transaction is still active at the detach.
  for (TIBTransaction* Transaction : std::vector<TIBTransaction*>(FTransactions)) {
    if (!Transaction->InTransaction()) {
      continue;
    }
    try {
      Transaction->Commit();
    } catch (...) {
      Transaction->FImpl->Handle.RollbackQuietly();
    }
  }
  FImpl->Attachment.Detach();
}

bool TIBDatabase::Connected() const { return FImpl->Attachment.IsOpen(); }

void TIBDatabase::CancelOperation() const noexcept {
  if (Connected()) {
    // "Nothing to cancel" is the one failure worth knowing of, and the caller learns nothing
    // from it that it could act on.
    static_cast<void>(CallQuietly(FLibrary->Api().fb_cancel_operation, FImpl->Attachment.Get(),
                                  static_cast<ISC_USHORT>(fb_cancel_raise)));
  }
}

TIBCancelOnStop::TIBCancelOnStop(const TIBDatabase& ADatabase, const std::stop_token& AStop)
    : FDatabase(ADatabase) {
  // If a stop was already requested, the stop_callback constructor runs StartCancelling at once in
  // this thread.
  FOnStop.emplace(AStop, [this] { StartCancelling(); });
}

TIBCancelOnStop::~TIBCancelOnStop() {
  // After this reset, StartCancelling can no longer be called, so the joinable check below sees
  // any thread it started.
  FOnStop.reset();  // waits for a StartCancelling that runs now
  {
    const std::lock_guard Lock(FMutex);
    // FFinished is set under the lock, so both StartCancelling and the canceller's wait predicate
    // see it.
    FFinished = true;
  }
  FFinishedChanged.notify_all();
  if (FCanceller.joinable()) {
    FCanceller.join();
  }
}

void TIBCancelOnStop::StartCancelling() {
  const std::lock_guard Lock(FMutex);
  // FFinished keeps a thread from starting once destruction has begun, and the joinable check
  // allows at most one canceller.
  if (!FFinished && !FCanceller.joinable()) {
    FCanceller = std::thread([this] { CancelUntilFinished(); });
  }
}

void TIBCancelOnStop::CancelUntilFinished() {
  // Cancelling every 20 ms also catches a statement that starts after the stop; wait_for releases
  // the lock between tries and wakes early on notify.
  constexpr auto Repeat = std::chrono::milliseconds(20);
  std::unique_lock Lock(FMutex);
  while (!FFinished) {
    // Under the lock: the destructor cannot return while a cancel is on its way.
    FDatabase.CancelOperation();
    FFinishedChanged.wait_for(Lock, Repeat, [this] { return FFinished; });
  }
}

std::vector<std::string> TIBDatabase::GetTableNames() {
  if (!Connected()) {
    throw EIBClientError(SDatabaseClosed);
  }
  // If anything throws, this transaction's destructor rolls it back.
  TIBTransaction Internal(*this);
  Internal.StartTransaction();
  std::vector<std::string> Names;
  {
    // The query is destroyed in this inner scope, before the commit below.
    TIBQuery Query(*this, Internal);
    Query.SetSQL(TableNamesSQL);
    for (Query.Open(); !Query.Eof(); Query.Next()) {
      // Relation names are fixed-length CHAR, which FieldAsString returns with their padding
      // blanks.
      Names.push_back(WithoutTrailingBlanks(Query.FieldAsString("RDB$RELATION_NAME")));
    }
  }
  Internal.Commit();
  return Names;
}

void TIBDatabase::AttachTransaction(TIBTransaction* ATransaction) {
  FTransactions.push_back(ATransaction);
}

void TIBDatabase::DetachTransaction(TIBTransaction* ATransaction) noexcept {
  // Removes every occurrence; nothing happens if the pointer is absent.
  std::erase(FTransactions, ATransaction);
}

// ---- TIBTransaction ----

TIBTransaction::TIBTransaction(TIBDatabase& ADefaultDatabase)
    : FDatabase(ADefaultDatabase),
      FImpl(std::make_unique<TImpl>(ADefaultDatabase.FLibrary, &ADefaultDatabase)) {
  // Registration lets Close commit this transaction and the database's destructor make it forget
  // the database.
  ADefaultDatabase.AttachTransaction(this);
}

TIBTransaction::~TIBTransaction() {
  // Queries are closed before the rollback. Their back pointers are cleared so a query outliving
  // this transaction does not reach it. The transaction unregisters only if its database still
  // exists.
  CloseQueries();
  FImpl->Handle.RollbackQuietly();
  for (TIBQuery* Query : FQueries) {
    Query->FImpl->Transaction = nullptr;
  }
  if (FImpl->Database != nullptr) {
    FImpl->Database->DetachTransaction(this);
  }
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) {
    throw EIBClientError(STransactionIsActive);
  }
  TIBDatabase* Database = FImpl->Database;
  if (Database == nullptr || !Database->Connected()) {
    throw EIBClientError(SDatabaseClosed);
  }
  // No parameter block: the library's default transaction attributes.
  TTransactionBlock Block{Database->Impl().Attachment.Get(), 0, nullptr};
  const TApi& Api = Database->Library().Api();
  CallChecked(Api, Api.isc_start_multiple, FImpl->Handle.Get(), static_cast<short>(1),
              static_cast<void*>(&Block));
}

void TIBTransaction::Commit() {
  if (!InTransaction()) {
    throw EIBClientError(STransactionNotActive);
  }
  CloseQueries();
  FImpl->Handle.Commit();
}

void TIBTransaction::Rollback() {
  if (!InTransaction()) {
    throw EIBClientError(STransactionNotActive);
  }
  CloseQueries();
  FImpl->Handle.Rollback();
}

void TIBTransaction::CommitRetaining() {
  if (!InTransaction()) {
    throw EIBClientError(STransactionNotActive);
  }
  // Retaining commits leave queries open, unlike Commit.
  FImpl->Handle.CommitRetaining();
}

void TIBTransaction::RollbackRetaining() {
  if (!InTransaction()) {
    throw EIBClientError(STransactionNotActive);
  }
  FImpl->Handle.RollbackRetaining();
}

bool TIBTransaction::InTransaction() const { return FImpl->Handle.IsActive(); }

void TIBTransaction::RollbackQuietly() noexcept {
  // Does nothing if the transaction is not active, so the scope destructor may call it after a
  // commit.
  if (InTransaction()) {
    CloseQueries();
    FImpl->Handle.RollbackQuietly();
  }
}

TIBTransactionScope::TIBTransactionScope(TIBTransaction& ATransaction) : FTransaction(ATransaction) {
  FTransaction.StartTransaction();
}

void TIBTransaction::AttachQuery(TIBQuery* AQuery) { FQueries.push_back(AQuery); }

void TIBTransaction::DetachQuery(TIBQuery* AQuery) noexcept { std::erase(FQueries, AQuery); }

void TIBTransaction::ForgetDatabase(const TIBDatabase* ADatabase) noexcept {
  // Clears only the queries on ADatabase; queries on other databases keep theirs.
  FImpl->Database = nullptr;
  for (TIBQuery* Query : FQueries) {
    if (Query->FImpl->Database == ADatabase) {
      Query->FImpl->Database = nullptr;
    }
  }
}

void TIBTransaction::CloseQueries() noexcept {
  for (TIBQuery* Query : FQueries) {
    Query->Close();
  }
}

}  // namespace db
