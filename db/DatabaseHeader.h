#pragma once

// What a database file is, told from its first page alone: the wizard must know before it copies
// a file whether the engine can open it and whether the file is all of the database, and it must
// know it without attaching (an attach may change the file, or refuse with a message that names
// no cause the user could act on).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The physical-backup (nbackup) state. Stalled: the database file is frozen and the engine writes
// every change to the difference file. Merge: the changes were being copied back when the engine
// stopped; the next attach finishes the copy. In both the database file alone is not the
// database.
enum class TBackupLockState { None, Stalled, Merge };

// Who may attach: everyone; the owner and SYSDBA, as many connections as they like (multi); no
// one (full); one connection of SYSDBA or the owner (single).
enum class TShutdownMode { Online, Multi, Full, Single };

// The on-disk structure; Major without the Firebird flag bit.
struct TOdsVersion {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  friend bool operator==(const TOdsVersion&, const TOdsVersion&) = default;
};

struct TDatabaseHeader {
  std::uint32_t PageSize = 0;
  TOdsVersion Ods;
  TBackupLockState BackupLock = TBackupLockState::None;
  TShutdownMode Shutdown = TShutdownMode::Online;
  std::uint32_t NextHeaderPage = 0;            // nonzero: the header continues on another page / file
  std::vector<std::string> ContinuationFiles;  // secondary files the header names (as stored, bytes as-is)
  std::string DifferenceFile;  // the difference (delta) file the header names; empty when none is named
  // 0 in the first file of a database; n in its n-th secondary file, which cannot be opened as a
  // database of its own (its Ods.Minor is whatever the engine left there, not the database's).
  std::uint16_t FileSequence = 0;
  // Counted up by the engine whenever it drops a shadow of the database: by DROP SHADOW, or at
  // an attach that finds a shadow file unusable (a copy of a database finds its original's so).
  std::uint32_t ShadowEvents = 0;
  friend bool operator==(const TDatabaseHeader&, const TDatabaseHeader&) = default;
};

// Bytes a caller reads from the start of the file: enough for the largest page size the engines
// write (32 KiB, Firebird 4 on).
inline constexpr std::size_t DatabaseHeaderReadSize = 32768;

// The header of a Firebird database from the first bytes of its file; none when they are not one:
// too short to hold the whole header page, another page type, a page size no engine writes, an
// on-disk structure that is not a Firebird one, a backup state no engine writes, or variable
// entries that run past the page. Little-endian files only. Never reads past ABytes, nor past the
// header page when more is given. For a structure newer than 13 (Firebird 6 on, whose header is
// laid out anew) only PageSize and Ods.Major are read; every other field keeps its default, which
// says nothing about the file: no engine this program knows opens it anyway.
[[nodiscard]] std::optional<TDatabaseHeader> ParseDatabaseHeader(std::string_view ABytes);

// The Firebird release that writes a structure, for messages: "2.x" for 11, "3" for 12, "4" for
// 13.0, "5" for 13.1; empty for an older or unknown one.
[[nodiscard]] std::string FirebirdReleaseWriting(TOdsVersion AOds);

// "12.0".
[[nodiscard]] std::string OdsText(TOdsVersion AOds);

// Whether the engine of Firebird major release AEngineMajor (2, 3, 4, 5) opens a database of
// structure AOds: 2 opens 8.0 up to 11.2, 3 only 12.0, 4 only 13.0, 5 13.0 and 13.1. False for an
// engine release not listed.
[[nodiscard]] bool EngineOpens(int AEngineMajor, TOdsVersion AOds);

// The structure an engine release writes (for the message "this engine opens ..."): {11,2} for 2
// (its last, 2.5), {12,0} for 3, {13,0} for 4, {13,1} for 5; none when unknown.
[[nodiscard]] std::optional<TOdsVersion> OdsWrittenBy(int AEngineMajor);

}  // namespace db
