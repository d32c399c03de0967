#pragma once

// Databases in the states a user's file may be found in, made from a database file (a demo
// database, see FixtureDatabase.h) by the engine's own tools: isql-fb, nbackup and gfix, run as
// SYSDBA through the embedded engine, the POSIX build's tests only; each throws std::runtime_error
// with the tool's output when a tool fails or the file did not end up in the state asked for. The
// byte-level variants below serve both systems.

#include <cstdint>
#include <string>

#include "db/DatabaseHeader.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

#ifndef _WIN32
// Locks AFile for a physical backup (`nbackup -L`): the file is frozen and the engine writes every
// change to the difference file. Returns that file's path, AFile + ".delta", where the engine puts
// it when the header names none.
std::string LockForPhysicalBackup(const std::string& AFile);

// Names ADifferenceFile in AFile's header (ALTER DATABASE ADD DIFFERENCE FILE) and locks AFile
// with ALTER DATABASE BEGIN BACKUP, which creates the difference file there.
void BeginBackupWithDifferenceFile(const std::string& AFile, const std::string& ADifferenceFile);

// Leaves a locked AFile as a crash in the middle of `nbackup -N` leaves it: the header in the merge
// state, none of the difference file's pages copied back, the difference file beside it. nbackup
// itself writes that header; a preloaded library (posix/StopAtMerge.cpp) kills it the moment the
// write has returned. The next attach finishes the merge.
void InterruptMerge(const std::string& AFile);

// Makes ASecondary a secondary file of AFile from page AStartingPage on (ALTER DATABASE ADD FILE)
// and inserts rows into a new table FIXTURE_FILL (one column FILLER, VARCHAR(8000)) until the
// database reaches well into that file, so that the file holds rows a copy without it would lose.
void AddSecondaryFile(const std::string& AFile, const std::string& ASecondary,
                      std::uint32_t AStartingPage);

// Shuts AFile down in AMode at once (`gfix -shut <mode> -force 0`), or brings it back online
// (`gfix -online`) for TShutdownMode::Online.
void ShutDown(const std::string& AFile, db::TShutdownMode AMode);

// Gives AFile the shadow ANumber in AShadowFile (CREATE SHADOW): a twin the engine writes every
// changed page to.
void AddShadow(const std::string& AFile, int ANumber, const std::string& AShadowFile);

// AShadowFile copied to ADatabaseFile and made a database of its own there (`gfix -activate`),
// as its owner would when the database is lost.
void ActivateShadowCopy(const std::string& AShadowFile, const std::string& ADatabaseFile);

#endif

// ABytes, the start of a database file, with its on-disk structure set to AMajor.AMinor: the
// major in its place with the Firebird flag, the minor where a header of that structure keeps it
// (byte 62 up to 11, byte 64 from 12 on). Where that structure keeps its list of entries
// elsewhere than the one that wrote the page, the list there is ended at once: the bytes there
// are another field of the writer's page (Firebird 4's database GUID is random), not entries.
// Nothing else changes, so the rest of the page keeps the layout of the engine that wrote it.
[[nodiscard]] std::string WithOdsVersion(std::string ABytes, std::uint16_t AMajor,
                                         std::uint16_t AMinor);

// ABytes, the start of a database file, with AFlags set besides its own in the header's flags
// (offset 42): for the states on a system without the engine's tools, such as 0x400 (locked for a
// physical backup) or 0x1000 (shut down, full).
[[nodiscard]] std::string WithHeaderFlags(std::string ABytes, std::uint16_t AFlags);

// A file that passes for a database up to its header page and no further: the first page of a
// fresh demo database alone, which the engine refuses to open. Made in AFolder; returns its path.
[[nodiscard]] std::string MakeHeaderOnlyDatabase(const TTempFolder& AFolder, const std::string& AName);

// Files that are no database, for the checks that must refuse them.
enum class TNotADatabase {
  Empty,
  Text,               // a few lines of text
  CutHeader,          // a database's first 1000 bytes: its header page cut short
  WithoutHeaderPage,  // a database without its first page: its page inventory page comes first
};

// Writes a file of AKind at APath; ADatabase, a database file, lends its bytes where AKind needs
// them.
void MakeNonDatabaseFile(const std::string& APath, TNotADatabase AKind, const std::string& ADatabase);

}  // namespace testsupport
