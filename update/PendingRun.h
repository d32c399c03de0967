#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/FileOperations.h"

namespace update {

// A run of a database that never ended, as the record beside the database tells.
struct TPendingRun {
  std::string RecordFile;
  std::string BackupName;
  std::string BackupFile;
};

// The run that the record beside ADataBaseFile names, read through AFiles. None when there is no
// record, or not one this program wrote (not ours to act on or to remove), and none with AError
// set when the record could not be read: whether a run is pending is then not known.
[[nodiscard]] std::optional<TPendingRun> FindPendingRun(platform::TFileOperations& AFiles,
                                                        const std::string& ADataBaseFile, int& AError);

// What keeps other processes off a pending run while it is looked at or put right. A run holds
// the database's lock from before its record is written until it holds the record's, and the
// record's from then on: no moment of a run going on shows a record that nobody holds.
struct TPendingRunHold {
  std::unique_ptr<platform::TFileLock> Database;
  int DatabaseError = 0;  // why the database's lock could not be had
  std::unique_ptr<platform::TFileLock> Record;
  bool HeldElsewhere = false;  // another process holds one of them: its run is going on
};

// Whether another process holds the record ARecordFile, into AHold: its run is going on. AHold's
// lock on the database (or why it could not be had) comes first: a database held by another
// process with a record beside it is a run going on too.
void HoldRecord(platform::TFileOperations& AFiles, const std::string& ARecordFile, TPendingRunHold& AHold);

// Both locks, the database's first.
[[nodiscard]] TPendingRunHold HoldPendingRun(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                                             const std::string& ARecordFile);

}  // namespace update
