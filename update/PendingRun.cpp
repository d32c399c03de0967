/*
 * Finds an update run that never ended from the record beside a database, and takes the locks that
 * keep other processes off it. FindPendingRun reads the record, which is a small file, and joins
 * the backup name it holds to the database's folder. HoldPendingRun locks the database exclusively
 * first and then passes the outcome to HoldRecord, which tries the record's advisory lock only if
 * no other process holds the database.
 */
#include "update/PendingRun.h"

#include "platform/FileSystem.h"
#include "update/RunFiles.h"

namespace update {
namespace {

// A record is a few dozen bytes; anything much larger under its name is not one.
constexpr std::size_t MaxRunRecordSize = 4096;

}  // namespace

std::optional<TPendingRun> FindPendingRun(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                                          int& AError) {
  std::string RecordFile = RunRecordFile(ADataBaseFile);
  const auto Record = AFiles.ReadSmallFile(RecordFile, MaxRunRecordSize, AError);
  // A missing record just means no run is pending, so its error is cleared. Any other read error
  // stays in AError, and none is returned.
  if (platform::IsNotFoundError(AError)) {
    AError = 0;
  }
  auto BackupName = Record ? ParseRunRecord(*Record) : std::nullopt;
  if (!BackupName) {
    return std::nullopt;
  }
  // ParseRunRecord accepts only a plain file name, so the backup always resolves inside the
  // database's own folder.
  std::string BackupFile = platform::SplitPath(ADataBaseFile).Folder + *BackupName;
  return TPendingRun{std::move(RecordFile), std::move(*BackupName), std::move(BackupFile)};
}

void HoldRecord(platform::TFileOperations& AFiles, const std::string& ARecordFile, TPendingRunHold& AHold) {
  // A database that another process holds already shows that a run is going on, so the record's
  // lock is not tried.
  if (!AHold.Database && platform::IsHeldByAnother(AHold.DatabaseError)) {
    AHold.HeldElsewhere = true;
    return;
  }
  int Error = 0;
  AHold.Record = AFiles.LockAdvisory(ARecordFile, Error);
  AHold.HeldElsewhere = !AHold.Record && platform::IsHeldByAnother(Error);
}

TPendingRunHold HoldPendingRun(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                               const std::string& ARecordFile) {
  TPendingRunHold Hold;
  Hold.Database = AFiles.LockExclusive(ADataBaseFile, Hold.DatabaseError);
  HoldRecord(AFiles, ARecordFile, Hold);
  return Hold;
}

}  // namespace update
