#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseHeader.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"

namespace update {

// What the wizard must know of a chosen database file before it makes anything beside it: the
// backup is a copy of one file and the restore puts that one file back, so the run may start
// only on a single plain database file that the loaded engine opens. Each check gives the log's
// refusal line ("Ошибка: ..."), or none when the file passes it.

// The file a chosen name stands for: AFacts' real path, or the name itself when there is no file.
[[nodiscard]] std::string RealFileOf(const std::string& AChosen, const platform::TFileFacts& AFacts);

// The header of the database in ADataBaseFile, from one small read through AFiles; none when the
// file cannot be read (AError says why) or is no Firebird database (AError 0).
[[nodiscard]] std::optional<db::TDatabaseHeader> ReadDatabaseHeader(platform::TFileOperations& AFiles,
                                                                    const std::string& ADataBaseFile, int& AError);

// The file itself: a regular file with one name. A missing file passes: the run's file access
// reports it with the system's code, as for any file that cannot be copied.
[[nodiscard]] std::optional<std::string> RefusalOfFile(const platform::TFileFacts& AFacts);

// The providers among AProviders (the client library's, in its configuration's order) that may
// open a structure the library's own engine, of release AEngineMajor, does not: every one but that
// engine and the two that reach a server (Remote, Loopback), which the run, attaching as SYSDBA
// without a password, does not get into. Firebird 4's client told to try Firebird 3's Engine12 as
// well opens Firebird 3's databases through it.
[[nodiscard]] std::vector<std::string> OtherEngines(const std::vector<std::string>& AProviders, int AEngineMajor);

// Whether the release table alone refuses a database of structure AOds under the engine of release
// AEngineMajor: false when the release is not learnt or not known here.
[[nodiscard]] bool ReleaseRefusesStructure(std::optional<int> AEngineMajor, db::TOdsVersion AOds);

// The log's line for a structure left to AOtherEngines, the library's other providers.
[[nodiscard]] std::string OtherEnginesNote(db::TOdsVersion AOds, int AEngineMajor,
                                           const std::vector<std::string>& AOtherEngines);

// The database's first page, as read from ADataBaseFile (the real file); AEngineMajor is the
// major release of the loaded engine, none when it could not be learnt (the structure version is
// then left to the attach, as it is when AOtherEngines, the library's other providers, may open
// what that engine does not).
[[nodiscard]] std::optional<std::string> RefusalOfHeader(const std::optional<db::TDatabaseHeader>& AHeader,
                                                         std::optional<int> AEngineMajor,
                                                         const std::string& ADataBaseFile,
                                                         const std::vector<std::string>& AOtherEngines = {});

// Which way an amount goes to the whole number of its unit.
enum class TRounding { Down, Up };

// ABytes in megabytes, or in kilobytes where that number would be below 1024, or in bytes below a
// kilobyte ("3 МБ", "300 КБ", "22 байта").
[[nodiscard]] std::string FormatSize(std::uint64_t ABytes, TRounding ARounding);

// A folder that cannot hold the copy: the size rounded up and the room down, so that the line
// never asks for less than the copy takes or promises more than there is.
[[nodiscard]] std::string NoRoomRefusal(std::uint64_t ADatabaseSize, std::uint64_t AFreeSpace);

// What a file operation's error code means, in the words said after it ("Нет такого файла или
// папки"); none for a code that says no more than its number.
[[nodiscard]] std::optional<std::string> MeaningOfFileError(int AError);

// The header refusals that concern the database's files rather than its engine: for putting a
// backup back, which may only replace a database that is a single plain file.
[[nodiscard]] std::optional<std::string> RefusalOfRestoreOver(const std::optional<db::TDatabaseHeader>& AHeader,
                                                              const std::string& ADataBaseFile);

// The rights the run needs before it makes anything: to write ADataBaseFile (the real file), to
// make files in its folder, and to use ALockFolder, the folder where the engine keeps the locks
// that every program with the database open shares (none: nothing to judge there).
[[nodiscard]] std::optional<std::string> RefusalOfRights(platform::TFileOperations& AFiles,
                                                         const std::string& ADataBaseFile,
                                                         const std::optional<std::string>& ALockFolder);

// After a backup was put back over ADataBaseFile, which AOwnerBefore owned: the line that says
// who owns it now, when that is someone else; none where nothing changed or it cannot be told.
[[nodiscard]] std::optional<std::string> OwnerChangeNote(platform::TFileOperations& AFiles,
                                                         const std::string& ADataBaseFile,
                                                         const std::optional<std::string>& AOwnerBefore);

}  // namespace update
