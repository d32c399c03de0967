#include "db/DatabaseHeader.h"

namespace db {

namespace {

// The header page, as checked against files the engine's own tools wrote (Firebird 3) and against
// the public on-disk structure definitions of the other releases. All numbers are little-endian.
//   0  page type (1: header)          24  next header page (u32)
//  16  page size (u16)                40  file sequence (u16): 0 in a database's first file
//  18  structure major (u16), with    42  flags (u16): backup state in 0x0C00, shutdown mode in
//      the Firebird flag 0x8000           0x1080
// The minor version moved when the structure 12 replaced the implementation number before it with
// four bytes (cpu, os, compiler, compatibility), and the fixed part ends at a different place in
// each structure; after it come the variable entries (type byte, length byte, data) up to an entry
// of type 0. Structure 11 numbers the entry types differently from 12 on.
constexpr std::size_t PageTypeOffset = 0;
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t OdsMajorOffset = 18;
constexpr std::size_t NextHeaderPageOffset = 24;
constexpr std::size_t FileSequenceOffset = 40;
constexpr std::size_t FlagsOffset = 42;
constexpr std::size_t ShadowEventsOffset = 56;
constexpr std::size_t FixedFieldsEnd = 44;  // bytes every structure agrees on

constexpr unsigned char HeaderPageType = 1;
constexpr std::uint16_t FirebirdOdsFlag = 0x8000;
constexpr std::uint32_t SmallestPageSize = 1024;
constexpr std::uint32_t LargestPageSize = DatabaseHeaderReadSize;

// 10.0 was Firebird 1.0, the first structure with the Firebird flag. Majors far beyond any
// release are refused as well: eight bytes in the right places are all that tell a header from
// noise, and a structure major of 5000 is noise.
constexpr std::uint16_t OldestFirebirdOds = 10;
constexpr std::uint16_t NewestPlausibleOds = 63;

constexpr std::uint16_t BackupStateMask = 0x0C00;
constexpr std::uint16_t BackupStalled = 0x0400;
constexpr std::uint16_t BackupMerge = 0x0800;
constexpr std::uint16_t ShutdownMask = 0x1080;
constexpr std::uint16_t ShutdownMulti = 0x0080;
constexpr std::uint16_t ShutdownFull = 0x1000;
constexpr std::uint16_t ShutdownSingle = 0x1080;

constexpr unsigned char EndEntry = 0;

// Where one structure keeps what moved between structures.
struct TLayout {
  std::size_t MinorOffset;
  std::size_t EntriesOffset;
  unsigned char FileEntry;
  unsigned char DifferenceFileEntry;
};

constexpr TLayout Ods11Layout{62, 96, 3, 12};  // structures 10 and 11 (Firebird 1 and 2)
constexpr TLayout Ods12Layout{64, 132, 2, 6};  // Firebird 3
constexpr TLayout Ods13Layout{64, 128, 2, 6};  // Firebird 4 and 5

std::optional<TLayout> LayoutOf(std::uint16_t AOdsMajor) {
  if (AOdsMajor <= 11) return Ods11Layout;
  if (AOdsMajor == 12) return Ods12Layout;
  if (AOdsMajor == 13) return Ods13Layout;
  return std::nullopt;
}

std::uint16_t ReadU16(std::string_view ABytes, std::size_t AOffset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(ABytes[AOffset]) |
                                    static_cast<unsigned char>(ABytes[AOffset + 1]) << 8);
}

std::uint32_t ReadU32(std::string_view ABytes, std::size_t AOffset) {
  return static_cast<std::uint32_t>(ReadU16(ABytes, AOffset)) |
         static_cast<std::uint32_t>(ReadU16(ABytes, AOffset + 2)) << 16;
}

bool IsPageSize(std::uint32_t ASize) {
  return ASize >= SmallestPageSize && ASize <= LargestPageSize && (ASize & (ASize - 1)) == 0;
}

std::optional<TBackupLockState> BackupStateOf(std::uint16_t AFlags) {
  switch (AFlags & BackupStateMask) {
    case 0: return TBackupLockState::None;
    case BackupStalled: return TBackupLockState::Stalled;
    case BackupMerge: return TBackupLockState::Merge;
    default: return std::nullopt;  // both bits: no engine writes that
  }
}

TShutdownMode ShutdownModeOf(std::uint16_t AFlags) {
  switch (AFlags & ShutdownMask) {
    case ShutdownMulti: return TShutdownMode::Multi;
    case ShutdownFull: return TShutdownMode::Full;
    case ShutdownSingle: return TShutdownMode::Single;
    default: return TShutdownMode::Online;
  }
}

// Reads the variable entries of APage into AHeader; false when they run past the page or no end
// entry closes them.
bool ReadEntries(std::string_view APage, const TLayout& ALayout, TDatabaseHeader& AHeader) {
  std::size_t Pos = ALayout.EntriesOffset;
  bool DifferenceFileSeen = false;
  while (Pos < APage.size()) {
    const auto Type = static_cast<unsigned char>(APage[Pos]);
    if (Type == EndEntry) return true;
    if (Pos + 2 > APage.size()) return false;
    const std::size_t Length = static_cast<unsigned char>(APage[Pos + 1]);
    if (Pos + 2 + Length > APage.size()) return false;
    const std::string_view Data = APage.substr(Pos + 2, Length);
    if (Type == ALayout.FileEntry) {
      AHeader.ContinuationFiles.emplace_back(Data);
    } else if (Type == ALayout.DifferenceFileEntry && !DifferenceFileSeen) {
      // The engine takes the first one it finds.
      AHeader.DifferenceFile = Data;
      DifferenceFileSeen = true;
    }
    Pos += 2 + Length;
  }
  return false;
}

}  // namespace

std::optional<TDatabaseHeader> ParseDatabaseHeader(std::string_view ABytes) {
  if (ABytes.size() < FixedFieldsEnd ||
      static_cast<unsigned char>(ABytes[PageTypeOffset]) != HeaderPageType) {
    return std::nullopt;
  }
  TDatabaseHeader Header;
  Header.PageSize = ReadU16(ABytes, PageSizeOffset);
  if (!IsPageSize(Header.PageSize) || ABytes.size() < Header.PageSize) return std::nullopt;
  const std::string_view Page = ABytes.substr(0, Header.PageSize);

  const std::uint16_t OdsField = ReadU16(Page, OdsMajorOffset);
  Header.Ods.Major = static_cast<std::uint16_t>(OdsField & ~FirebirdOdsFlag);
  if ((OdsField & FirebirdOdsFlag) == 0 || Header.Ods.Major < OldestFirebirdOds ||
      Header.Ods.Major > NewestPlausibleOds) {
    return std::nullopt;
  }
  const std::optional<TLayout> Layout = LayoutOf(Header.Ods.Major);
  if (!Layout) return Header;

  Header.Ods.Minor = ReadU16(Page, Layout->MinorOffset);
  Header.NextHeaderPage = ReadU32(Page, NextHeaderPageOffset);
  Header.FileSequence = ReadU16(Page, FileSequenceOffset);
  Header.ShadowEvents = ReadU32(Page, ShadowEventsOffset);
  const std::uint16_t Flags = ReadU16(Page, FlagsOffset);
  const std::optional<TBackupLockState> BackupLock = BackupStateOf(Flags);
  if (!BackupLock) return std::nullopt;
  Header.BackupLock = *BackupLock;
  Header.Shutdown = ShutdownModeOf(Flags);
  if (!ReadEntries(Page, *Layout, Header)) return std::nullopt;
  return Header;
}

std::string OdsText(TOdsVersion AOds) { return std::to_string(AOds.Major) + "." + std::to_string(AOds.Minor); }

std::string FirebirdReleaseWriting(TOdsVersion AOds) {
  if (AOds.Major == 11) return "2.x";
  if (AOds.Major == 12) return "3";
  if (AOds == TOdsVersion{13, 0}) return "4";
  if (AOds == TOdsVersion{13, 1}) return "5";
  return {};
}

bool EngineOpens(int AEngineMajor, TOdsVersion AOds) {
  switch (AEngineMajor) {
    case 2: return AOds.Major >= 8 && (AOds.Major < 11 || (AOds.Major == 11 && AOds.Minor <= 2));
    case 3: return AOds == TOdsVersion{12, 0};
    case 4: return AOds == TOdsVersion{13, 0};
    case 5: return AOds.Major == 13 && AOds.Minor <= 1;
    default: return false;
  }
}

std::optional<TOdsVersion> OdsWrittenBy(int AEngineMajor) {
  switch (AEngineMajor) {
    case 2: return TOdsVersion{11, 2};
    case 3: return TOdsVersion{12, 0};
    case 4: return TOdsVersion{13, 0};
    case 5: return TOdsVersion{13, 1};
    default: return std::nullopt;
  }
}

}  // namespace db
