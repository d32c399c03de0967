/*
 * Builds database files in the states a test needs. On POSIX the tool-driven helpers run isql-fb,
 * nbackup or gfix as child processes through RunTool, which sends a tool's output to a file in a
 * scratch folder and reads it back. RunToolChecked and RunIsql turn a failed run into a
 * std::runtime_error carrying that output, and each helper then checks that the file it expected
 * exists or has grown. The byte-level helpers read and write 16-bit fields, low byte first, at
 * fixed offsets of a header page held in a string, and work on both systems. PageSizeOf is shared
 * by both groups to find how long the first page is.
 */
#include "testsupport/DatabaseVariants.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "db/QuotedLiteral.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

namespace {

// Byte offsets into the header page; each field here is two bytes, read and written low byte first
// as in PageSizeOf and PutU16.
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t OdsMajorOffset = 18;
constexpr std::size_t HeaderFlagsOffset = 42;
constexpr std::size_t Ods11MinorOffset = 62;
constexpr std::size_t OdsMinorOffset = 64;
// Masked off when the written major is read and ORed back in when a new major is written.
constexpr std::uint16_t FirebirdOdsFlag = 0x8000;

// Where a header of structure AMajor begins its list of entries.
constexpr std::size_t EntriesOffsetOf(std::uint16_t AMajor) { return AMajor <= 11 ? 96 : AMajor == 12 ? 132 : 128; }

// The tool's output is added after ": " only when there is some, so a check made without a tool
// run throws AWhat alone.
[[noreturn]] void Fail(const std::string& AWhat, const std::string& AOutput) {
  throw std::runtime_error(AWhat + (AOutput.empty() ? std::string() : ": " + AOutput));
}

#ifndef _WIN32
// Status holds the wait status that RunProgram returns, and callers test it with WIFEXITED or
// WIFSIGNALED; it stays -1 only until the run sets it.
struct TToolRun {
  int Status = -1;
  std::string Output;
};

// Runs an engine tool with its output kept out of the database's folder, which tests may list.
TToolRun RunTool(const std::vector<std::string>& AArguments,
                 const std::vector<std::string>& AEnvironment = {}) {
  // The output file lives in a scratch folder of this call, and it is read back into Run before
  // that folder leaves scope.
  const TTempFolder Scratch;
  const std::string Output = Scratch.File("output.txt");
  TToolRun Run;
  Run.Status = RunProgram(AArguments, "/dev/null", Output, AEnvironment);
  Run.Output = ReadFileBytes(Output);
  return Run;
}


// A tool that was killed by a signal fails here as well as one that exited non-zero; the message
// is the arguments joined by single spaces, e.g. "gfix -user SYSDBA -online /tmp/a.fdb failed: "
// followed by the output.
void RunToolChecked(const std::vector<std::string>& AArguments) {
  const TToolRun Run = RunTool(AArguments);
  if (!WIFEXITED(Run.Status) || WEXITSTATUS(Run.Status) != 0) {
    std::string Command;
    for (const std::string& Argument : AArguments) Command += (Command.empty() ? "" : " ") + Argument;
    Fail(Command + " failed", Run.Output);
  }
}

// isql-fb on AFile with AScript, stopping at the first error. In UTF-8, as the tests' paths are:
// without a connection character set the engine stores each non-ASCII byte of a file name as "?".
void RunIsql(const std::string& AFile, const std::string& AScript) {
  // The script goes to a file of its own and reaches isql-fb through -i; the database path comes
  // last, as the tool's target.
  const TTempFolder Scratch;
  const std::string Script = Scratch.File("script.sql");
  WriteFileBytes(Script, AScript);
  RunToolChecked({"isql-fb", "-q", "-b", "-ch", "UTF8", "-user", "SYSDBA", "-i", Script, AFile});
}

// A missing or unreadable file reads as size 0 instead of throwing, so callers can compare it with
// a minimum directly.
std::uintmax_t SizeOf(const std::string& APath) {
  std::error_code Error;
  const std::uintmax_t Size = std::filesystem::file_size(PathOf(APath), Error);
  return Error ? 0 : Size;
}

#endif

// Returns 0 when ABytes is shorter than 18 bytes, which callers take for no database; e.g. bytes
// 0x00 and 0x20 at offsets 16 and 17 give 0x2000, 8192.
std::uint32_t PageSizeOf(const std::string& ABytes) {
  if (ABytes.size() < PageSizeOffset + 2) return 0;
  return static_cast<unsigned char>(ABytes[PageSizeOffset]) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(ABytes[PageSizeOffset + 1])) << 8;
}

// Writes AValue low byte first with no bounds check, so AOffset + 1 must lie inside ABytes.
void PutU16(std::string& ABytes, std::size_t AOffset, std::uint16_t AValue) {
  ABytes[AOffset] = static_cast<char>(AValue & 0xFF);
  ABytes[AOffset + 1] = static_cast<char>(AValue >> 8);
}

}  // namespace

#ifndef _WIN32
// nbackup exiting 0 is not enough: the lock counts only once AFile + ".delta" exists beside the
// file.
std::string LockForPhysicalBackup(const std::string& AFile) {
  RunToolChecked({"nbackup", "-U", "SYSDBA", "-L", AFile});
  const std::string Delta = AFile + ".delta";
  if (!std::filesystem::exists(PathOf(Delta))) Fail("nbackup -L made no " + Delta, "");
  return Delta;
}

// Both statements run in one isql-fb session, and the difference file is named first so that BEGIN
// BACKUP creates it at ADifferenceFile.
void BeginBackupWithDifferenceFile(const std::string& AFile, const std::string& ADifferenceFile) {
  RunIsql(AFile, "ALTER DATABASE ADD DIFFERENCE FILE " + db::QuotedLiteral(ADifferenceFile) +
                     ";\nALTER DATABASE BEGIN BACKUP;\n");
  if (!std::filesystem::exists(PathOf(ADifferenceFile))) {
    Fail("BEGIN BACKUP made no " + ADifferenceFile, "");
  }
}

// Success here is nbackup dying from SIGKILL; a normal exit, with any status, or death by another
// signal throws with the tool's output.
void InterruptMerge(const std::string& AFile) {
  const TToolRun Run = RunTool({"nbackup", "-U", "SYSDBA", "-N", AFile},
                               {std::string("LD_PRELOAD=") + DBUPDATE_STOP_AT_MERGE_LIBRARY,
                                "DBUPDATE_STOP_AT_MERGE=" + AFile});
  if (!WIFSIGNALED(Run.Status) || WTERMSIG(Run.Status) != SIGKILL) {
    Fail("nbackup -N on " + AFile + " was not stopped in the merge (is the file locked?)", Run.Output);
  }
}

void AddSecondaryFile(const std::string& AFile, const std::string& ASecondary,
                      std::uint32_t AStartingPage) {
  // Only the first 18 bytes are kept, enough for the page-size field.
  const std::uint32_t PageSize = PageSizeOf(ReadFileBytes(AFile).substr(0, PageSizeOffset + 2));
  if (PageSize == 0) Fail(AFile + " has no page size", "");
  // A row of 8000 bytes that run-length compression cannot shrink fills at least one page of
  // 8 KiB; going 64 pages past the start leaves no doubt the rows reach into the secondary file.
  const std::uintmax_t PagesNow = SizeOf(AFile) / PageSize;
  // The pages still missing before AStartingPage plus 64 more, or only the 64 when the file
  // already reaches past the start; e.g. 300 pages of 8192 bytes and a start at 1000 give 700 + 64
  // = 764 rows.
  const std::uintmax_t Rows = (AStartingPage > PagesNow ? AStartingPage - PagesNow : 0) + 64;
  // One row per page up to 8 KiB pages and more for larger pages; at 16384 bytes this is 2, so the
  // 764 rows above become 1528.
  const std::uintmax_t RowsPerPage = PageSize > 8192 ? PageSize / 8192 : 1;
  // The COMMIT after ADD FILE puts the secondary file in place before the table is filled, and SET
  // TERM lets the semicolons inside EXECUTE BLOCK pass to the engine as part of one statement.
  RunIsql(AFile, "ALTER DATABASE ADD FILE " + db::QuotedLiteral(ASecondary) + " STARTING AT PAGE " +
                     std::to_string(AStartingPage) +
                     ";\n"
                     "COMMIT;\n"
                     "CREATE TABLE FIXTURE_FILL (FILLER VARCHAR(8000));\n"
                     "COMMIT;\n"
                     "SET TERM ^;\n"
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                     "  WHILE (I < " + std::to_string(Rows * RowsPerPage) + ") DO BEGIN\n"
                     "    INSERT INTO FIXTURE_FILL VALUES (LPAD('', 8000, UUID_TO_CHAR(GEN_UUID())));\n"
                     "    I = I + 1;\n"
                     "  END\n"
                     "END^\n"
                     "SET TERM ;^\n"
                     "COMMIT;\n");
  // The fill counts as reaching into the secondary file only once that file holds at least 32
  // pages, e.g. 262144 bytes at 8192-byte pages.
  if (SizeOf(ASecondary) < 32U * PageSize) {
    Fail("the rows did not reach into " + ASecondary, "");
  }
}

void AddShadow(const std::string& AFile, int ANumber, const std::string& AShadowFile) {
  // Nothing checks afterwards that the shadow file appeared; only the isql-fb run itself can fail.
  RunIsql(AFile, "CREATE SHADOW " + std::to_string(ANumber) + " '" + AShadowFile + "';\n");
}

void ActivateShadowCopy(const std::string& AShadowFile, const std::string& ADatabaseFile) {
  // std::filesystem::copy_file with its default options throws when ADatabaseFile exists already,
  // so the target must be a fresh name.
  std::filesystem::copy_file(PathOf(AShadowFile), PathOf(ADatabaseFile));
  RunToolChecked({"gfix", "-user", "SYSDBA", "-activate", ADatabaseFile});
}

void ShutDown(const std::string& AFile, db::TShutdownMode AMode) {
  // Places the mode's options between the SYSDBA login and the file, e.g. Multi runs "gfix -user
  // SYSDBA -shut multi -force 0" with AFile last.
  const auto Gfix = [&](std::vector<std::string> AOptions) {
    std::vector<std::string> Arguments{"gfix", "-user", "SYSDBA"};
    Arguments.insert(Arguments.end(), AOptions.begin(), AOptions.end());
    Arguments.push_back(AFile);
    RunToolChecked(Arguments);
  };
  switch (AMode) {
    case db::TShutdownMode::Online: Gfix({"-online"}); break;
    case db::TShutdownMode::Multi: Gfix({"-shut", "multi", "-force", "0"}); break;
    case db::TShutdownMode::Full: Gfix({"-shut", "full", "-force", "0"}); break;
    case db::TShutdownMode::Single: Gfix({"-shut", "single", "-force", "0"}); break;
  }
}

#endif

// Needs at least 133 bytes (the furthest start of entries, 132, plus one) or throws. If the
// written major and AMajor start their entries in different places, the byte at the new place is
// zeroed; e.g. a page written with major 13 (entries at 128) set to 11 (entries at 96) gets byte
// 96 cleared. The minor goes to byte 62 for majors up to 11 and to byte 64 from 12 on.
std::string WithOdsVersion(std::string ABytes, std::uint16_t AMajor, std::uint16_t AMinor) {
  if (ABytes.size() < EntriesOffsetOf(12) + 1) throw std::runtime_error("too short for a header page");
  const auto WrittenMajor = static_cast<std::uint16_t>(
      (static_cast<unsigned char>(ABytes[OdsMajorOffset]) | static_cast<unsigned char>(ABytes[OdsMajorOffset + 1]) << 8) &
      ~FirebirdOdsFlag);
  if (EntriesOffsetOf(WrittenMajor) != EntriesOffsetOf(AMajor)) {
    ABytes[EntriesOffsetOf(AMajor)] = '\0';
  }
  PutU16(ABytes, OdsMajorOffset, static_cast<std::uint16_t>(AMajor | FirebirdOdsFlag));
  PutU16(ABytes, AMajor <= 11 ? Ods11MinorOffset : OdsMinorOffset, AMinor);
  return ABytes;
}

// The existing flags are ORed with AFlags, so this only adds flags and never clears one; at()
// throws std::out_of_range when ABytes has fewer than 44 bytes.
std::string WithHeaderFlags(std::string ABytes, std::uint16_t AFlags) {
  const auto Flags = static_cast<std::uint16_t>(static_cast<unsigned char>(ABytes.at(HeaderFlagsOffset)) |
                                                static_cast<unsigned char>(ABytes.at(HeaderFlagsOffset + 1)) << 8);
  PutU16(ABytes, HeaderFlagsOffset, static_cast<std::uint16_t>(Flags | AFlags));
  return ABytes;
}

// The demo database is made in a scratch folder of this call, and only its first PageSizeOf bytes
// reach AFolder; a page size that reads as 0 yields an empty file.
std::string MakeHeaderOnlyDatabase(const TTempFolder& AFolder, const std::string& AName) {
  const TTempFolder Scratch;
  const std::string Bytes = ReadFileBytes(MakeDemoDatabase(Scratch));
  const std::string Path = AFolder.File(AName);
  WriteFileBytes(Path, Bytes.substr(0, PageSizeOf(Bytes)));
  return Path;
}

// ADatabase is read only for the two kinds that copy its bytes, so for Empty and Text it may name
// no file at all.
void MakeNonDatabaseFile(const std::string& APath, TNotADatabase AKind, const std::string& ADatabase) {
  const std::string Database = AKind == TNotADatabase::CutHeader || AKind == TNotADatabase::WithoutHeaderPage
                                   ? ReadFileBytes(ADatabase)
                                   : std::string();
  switch (AKind) {
    case TNotADatabase::Empty: WriteFileBytes(APath, ""); break;
    case TNotADatabase::Text:
      WriteFileBytes(APath, "[General]\r\nThis file was chosen by mistake.\r\nIt is no database.\r\n");
      break;
    // If the database is shorter than 1000 bytes, substr copies the whole of it.
    case TNotADatabase::CutHeader: WriteFileBytes(APath, Database.substr(0, 1000)); break;
    case TNotADatabase::WithoutHeaderPage: {
      const std::uint32_t PageSize = PageSizeOf(Database);
      // Fails unless at least one byte lies past the first page; the first PageSize bytes are then
      // dropped.
      if (PageSize == 0 || Database.size() <= PageSize) Fail(ADatabase + " is no database", "");
      WriteFileBytes(APath, Database.substr(PageSize));
      break;
    }
  }
}

}  // namespace testsupport
