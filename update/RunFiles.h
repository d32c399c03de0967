#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"

namespace update {

// The names of an update run's files beside the database: its backup, its record, and the
// temporary files of the two while they are being written.

// The backup's name: "kvorn_" + year month day + "_" + hour minute second + ".tmp", the numbers
// without leading zeros.
[[nodiscard]] std::string BackupFileName(const platform::TLocalDateTime& ATime);
// Whether AName is such a name: kvorn_<date>_<time>.tmp, all digits.
[[nodiscard]] bool IsBackupFileName(std::string_view AName);

// The name of a check's temporary copy of the database: "kvorn_check_" + the moment's digits as
// in a backup's name + ".tmp". The engine runs the check on it; it lives only for the check.
[[nodiscard]] std::string CheckCopyFileName(const platform::TLocalDateTime& ATime);

// Whether AName is a temporary file a run or a check leaves only when it is ended in the middle
// of writing one: of its record (named ARecordName), of a backup copy, or a check's copy or its
// temporary file.
[[nodiscard]] bool IsRunTemporaryFile(std::string_view AName, std::string_view ARecordName);

// The record of an update run in progress: a small file beside the database that names the
// backup holding the database's contents from before the run. It exists only while the run may
// have changed the database, so finding it at a later start means the run was interrupted.

// The record's file for a database file: beside it, named after it.
[[nodiscard]] std::string RunRecordFile(const std::string& ADataBaseFile);

// The record's content for a backup in the database's folder.
[[nodiscard]] std::string FormatRunRecord(const std::string& ABackupName);

// The backup's file name from a record's content; none when the content is not such a record
// or names anything but a plain file name (a record never leads outside the database's folder).
[[nodiscard]] std::optional<std::string> ParseRunRecord(std::string_view AContent);

}  // namespace update
