// Opening the chosen database and proving that it is a client database of the version the
// package applies to.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/CaseFold.h"
#include "update/DatabaseFileCheck.h"
#include "update/RunTexts.h"
#include "update/UpdateRun.h"

namespace update {
namespace {

// LoadDBSysVar matches the rows by S_PARAM and reads only V_INTEGER from them.
constexpr const char* SSysVarQuery = "SELECT ID, S_PARAM, V_INTEGER, V_FLOAT, V_STRING, V_TIMESTAMP FROM SYS_VAR;";
// Rows with a shadow number above zero are shadow files; ordering by shadow and then by file
// sequence fixes the order in which the refusal lists them.
constexpr const char* SShadowFilesQuery =
    "SELECT RDB$FILE_NAME FROM RDB$FILES WHERE RDB$SHADOW_NUMBER > 0 ORDER BY RDB$SHADOW_NUMBER, RDB$FILE_SEQUENCE;";

// Every kind not listed here, including one this switch does not know, counts as a drive the
// update may not write, and DataBaseConnect refuses it before it looks at the file.
bool IsWritableDrive(platform::TDriveKind AKind) {
  switch (AKind) {
    case platform::TDriveKind::Removable:
    case platform::TDriveKind::Fixed:
    case platform::TDriveKind::Remote:
    case platform::TDriveKind::RamDisk:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TUpdateRun::DataBaseConnect(const std::string& ADataBaseFile) {
  // A second connect while one is open returns false without a log line and leaves the open
  // connection as it is.
  if (UpdateIBDatabase.Connected()) {
    return false;
  }
  AddLogMessage(texts::SConnecting + ADataBaseFile + texts::SConnectingEnd);
  if (!IsWritableDrive(FEnvironment.FileOperations->GetDriveKind(ADataBaseFile))) {
    AddLogMessage(texts::SReadOnlyDrive);
    return false;
  }
  const platform::TFileFacts Facts = FEnvironment.FileOperations->InspectFile(ADataBaseFile);
  // IsMissing holds only when the file is surely absent; a Missing kind that carries an error is a
  // failed look and goes to the next test instead.
  if (platform::IsMissing(Facts) || Facts.Kind == platform::TFileKind::Directory) {
    AddLogMessage(texts::SFileNotFound);
    return false;
  }
  if (Facts.Kind == platform::TFileKind::Missing) {
    LogFileAccessError(Facts.Error);  // the look failed: whether the file is there is not known
    return false;
  }
  // A check's copy loses its original's shadows as the engine opens it: the header's count tells.
  const std::optional<std::uint32_t> ShadowEventsBefore =
      FCheckMode ? ShadowEventsOf(ADataBaseFile) : std::nullopt;
  UpdateIBDatabase.SetDatabaseName(ADataBaseFile);
  // Cleared first, so that the parameters of an earlier connect do not pile up beside the user
  // name.
  UpdateIBDatabase.Params().clear();
  UpdateIBDatabase.Params().emplace_back("user_name=SYSDBA");
  try {
    UpdateIBDatabase.Open();
  } catch (const std::exception& Error) {
    ShowErrorBox(Error, TMessageOwner::None);
  }
  if (!UpdateIBDatabase.Connected()) {
    return false;
  }
  // Not guarded: an error here is not one of the database's answers to our checks.
  const std::vector<std::string> Tables = UpdateIBDatabase.GetTableNames();
  // The checks run in this order, and the first failure names the refusal: LoadDBSysVar fills
  // FReadDBVer, which CheckDBVersion then compares, so the version is only compared once it has
  // been read.
  const char* Failure = nullptr;
  if (!CheckDBTables(Tables)) {
    Failure = texts::SUnknownStructure;
  } else if (!LoadDBSysVar()) {
    Failure = texts::SServiceDataError;
  } else if (!CheckDBVersion(FReadDBVer.MajorVersion, FReadDBVer.MinorVersion, FReadDBVer.BuildVersion)) {
    Failure = texts::SUnsupportedVersion;
  }
  if (Failure != nullptr) {
    DataBaseDisconnect();
    AddLogMessage(Failure);
    return false;
  }
  // Shadows are looked at only on a database that passed the table, service-data and version
  // checks; a refusal closes it as those do.
  if (const auto Refusal = ShadowRefusal(ADataBaseFile, ShadowEventsBefore)) {
    DataBaseDisconnect();
    AddLogMessage(*Refusal);
    return false;
  }
  AddLogMessage(texts::SConnected);
  return true;
}

// The header's read error is dropped: an unreadable header gives none, and ShadowRefusal then
// skips the comparison of the counts before and after.
std::optional<std::uint32_t> TUpdateRun::ShadowEventsOf(const std::string& ADataBaseFile) const {
  int Error = 0;
  const auto Header = ReadDatabaseHeader(*FEnvironment.FileOperations, ADataBaseFile, Error);
  return Header ? std::optional(Header->ShadowEvents) : std::nullopt;
}

// The shadows the attached database names; or, for a copy, those the engine has just dropped
// from it because they are its original's (their names are then gone with them).
std::optional<std::string> TUpdateRun::ShadowRefusal(const std::string& ADataBaseFile,
                                                     std::optional<std::uint32_t> AEventsBefore) {
  std::string Files;
  // Errors of this query are not caught here, so they leave DataBaseConnect as exceptions, unlike
  // the open's errors above.
  db::TIBTransactionScope Transaction(UpdateIBTransaction);
  UpdateIBQuery.SetSQL(SShadowFilesQuery);
  UpdateIBQuery.Open();
  for (; !UpdateIBQuery.Eof(); UpdateIBQuery.Next()) {
    std::string File = UpdateIBQuery.FieldAsString("RDB$FILE_NAME");
    // Trailing spaces are cut: "S1.SHD   " becomes "S1.SHD"; a name of spaces only gives npos + 1,
    // which wraps to 0, and so empties the name.
    File.erase(File.find_last_not_of(' ') + 1);
    // Names are joined with a comma: "A.SHD" and "B.SHD" give "A.SHD, B.SHD".
    Files.append(Files.empty() ? "" : ", ").append(File);
  }
  UpdateIBQuery.Close();
  Transaction.Commit();
  // Only a check's copy has a count from before the attach; once the engine has dropped the copy's
  // shadows the table names none, so a changed count is the only sign, and a fixed text takes the
  // place of the names.
  if (Files.empty() && AEventsBefore) {
    const auto EventsAfter = ShadowEventsOf(ADataBaseFile);
    if (EventsAfter && *EventsAfter != *AEventsBefore) {
      Files = texts::SShadowFilesQuery;
    }
  }
  if (Files.empty()) {
    return std::nullopt;
  }
  return texts::WithName(texts::SShadowRefused, Files);
}

// Closing while not connected does nothing; a failing close is shown in a box and not rethrown.
void TUpdateRun::DataBaseDisconnect() {
  if (!UpdateIBDatabase.Connected()) {
    return;
  }
  try {
    UpdateIBDatabase.Close();
  } catch (const std::exception& Error) {
    ShowErrorBox(Error, TMessageOwner::None);
  }
}

bool TUpdateRun::CheckDBTables(const std::vector<std::string>& ATables) const {
  // The database must have exactly as many tables as the package lists; then each listed name must
  // be among them, compared upper-cased, so "t_unit" matches "T_UNIT".
  if (ATables.size() != FPackage.FDBVerifTables.size()) {
    return false;
  }
  std::vector<std::string> UpperTables;
  UpperTables.reserve(ATables.size());
  for (const auto& Table : ATables) {
    UpperTables.push_back(platform::UpperCase(Table));
  }
  for (const auto& Expected : FPackage.FDBVerifTables) {
    if (std::find(UpperTables.begin(), UpperTables.end(), platform::UpperCase(Expected)) == UpperTables.end()) {
      return false;
    }
  }
  return true;
}

bool TUpdateRun::LoadDBSysVar() {
  // Reset first, so that a failed or partial read leaves zeros in the parts that were not found.
  FReadDBVer = package::TEBDataVaseVersion{};
  bool HasDBID = false;
  bool HasMajor = false;
  bool HasMinor = false;
  bool HasBuild = false;
  // Without a connection no query runs, and the result is false since no flag was set.
  if (UpdateIBDatabase.Connected()) {
    db::TIBTransactionScope Transaction(UpdateIBTransaction);
    try {
      // A query left open from earlier is closed before its text is replaced.
      if (UpdateIBQuery.Active()) {
        UpdateIBQuery.Close();
      }
      UpdateIBQuery.SetSQL(SSysVarQuery);
      UpdateIBQuery.Open();
      for (; !UpdateIBQuery.Eof(); UpdateIBQuery.Next()) {
        // Parameter names are compared upper-cased; a name met twice overwrites the value read
        // before it.
        const std::string Name = platform::UpperCase(UpdateIBQuery.FieldAsString("S_PARAM"));
        const auto ReadValue = [this] {
          // The value is narrowed to 16 bits, so 70000 reads as 4464.
          return static_cast<std::uint16_t>(UpdateIBQuery.FieldAsInteger("V_INTEGER"));
        };
        // DBID only has to be present; its value is not read.
        if (Name == "DBID") {
          HasDBID = true;
        } else if (Name == "MAJORVERSION") {
          FReadDBVer.MajorVersion = ReadValue();
          HasMajor = true;
        } else if (Name == "MINORVERSION") {
          FReadDBVer.MinorVersion = ReadValue();
          HasMinor = true;
        } else if (Name == "BUILDVERSION") {
          FReadDBVer.BuildVersion = ReadValue();
          HasBuild = true;
        }
      }
      UpdateIBQuery.Close();
      Transaction.Commit();
    } catch (const std::exception& Error) {
      // The work is rolled back and the error shown; the result then rests on the flags set before
      // the error.
      Transaction.Rollback();
      ShowErrorBox(Error, TMessageOwner::Application);
    }
  }
  // All four names are needed: a SYS_VAR without BUILDVERSION gives false even when the other
  // three were read.
  return HasDBID && HasMajor && HasMinor && HasBuild;
}

bool TUpdateRun::CheckDBVersion(std::uint16_t AMajorVersion, std::uint16_t AMinorVersion,
                              std::uint16_t ABuildVersion) const {
  // Each part must equal the package's from-version exactly, so a later and an earlier version are
  // both refused.
  return AMajorVersion == FPackage.FFromBDVer.MajorVersion && AMinorVersion == FPackage.FFromBDVer.MinorVersion &&
         ABuildVersion == FPackage.FFromBDVer.BuildVersion;
}

}  // namespace update
