/*
 * Builds the texts that refuse or warn about a database file, returning a message when something
 * stands in the way and nothing otherwise. RefusalOfFile judges the file kind and hard links, and
 * ReadDatabaseHeader parses the file's first bytes into a header. RefusalOfHeader takes that
 * header through the secondary-file, structure, backup-lock, multi-file and shutdown checks in
 * that order. RefusalOfRights asks the file operations for write refusals on the file, its folder
 * and a lock folder. Sizes, modes and owner names are put into texts from update/RunTexts by
 * placeholder substitution.
 */
#include "update/DatabaseFileCheck.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/CaseFold.h"
#include "platform/FileOperations.h"
#include "update/RunTexts.h"

namespace update {
namespace {

constexpr std::uint64_t Kilobyte = 1024;
constexpr std::uint64_t Megabyte = 1024 * Kilobyte;

// Russian takes "байта" after 2, 3 and 4, but not after 12, 13 and 14.
const char* BytesWord(std::uint64_t ACount) {
  const std::uint64_t Last = ACount % 10;
  const std::uint64_t Tens = ACount % 100 / 10;
  // Examples: 22 and 104 take SBytesAfterTwoToFour. 12 takes SBytes because its tens digit is 1.
  return Last >= 2 && Last <= 4 && Tens != 1 ? texts::SBytesAfterTwoToFour : texts::SBytes;
}

// AText with "%user", "%path", "%owner", "%group" and "%mode" filled from ARefusal.
std::string RightsLine(std::string AText, const platform::TWriteRefusal& ARefusal) {
  char Mode[8];
  // At least four octal digits are printed, so mode 0640 gives 0640. The buffer holds up to seven
  // digits and the terminator.
  std::snprintf(Mode, sizeof Mode, "%04o", ARefusal.Mode);
  return texts::Filled(std::move(AText), {{"%user", platform::EffectiveUserName()},
                                          {"%path", ARefusal.Path},
                                          {"%owner", ARefusal.Owner},
                                          {"%group", ARefusal.Group},
                                          {"%mode", Mode}});
}

std::string KindName(platform::TFileKind AKind) {
  switch (AKind) {
    case platform::TFileKind::Directory:
      return texts::SDirectoryKind;
    case platform::TFileKind::Device:
      return texts::SDeviceKind;
    case platform::TFileKind::Pipe:
      return texts::SPipeKind;
    case platform::TFileKind::Socket:
      return texts::SSocketKind;
    // Any kind not named above, other than the Missing and Regular kinds that RefusalOfFile
    // screens out, is reported as a special file.
    default:
      return texts::SSpecialFileKind;
  }
}

std::string WriterText(db::TOdsVersion AOds) {
  const std::string Release = db::FirebirdReleaseWriting(AOds);
  return Release.empty() ? std::string(texts::SUnknownWriter) : texts::SWriterRelease + Release;
}

std::string ShutdownName(db::TShutdownMode AMode) {
  switch (AMode) {
    case db::TShutdownMode::Multi:
      return "multi";
    case db::TShutdownMode::Single:
      return "single";
    default:
      // Full and any other mode not named fall here. Online never reaches this function from
      // RefusalOfHeader.
      return "full";
  }
}

std::string Joined(const std::vector<std::string>& ANames) {
  std::string Joined;
  for (const std::string& Name : ANames) {
    // The separator is added only after the first name. Example: {a, b} gives a, b, and an empty
    // list gives an empty string.
    Joined.append(Joined.empty() ? "" : ", ").append(Name);
  }
  return Joined;
}

}  // namespace

std::string RealFileOf(const std::string& AChosen, const platform::TFileFacts& AFacts) {
  // When no real path was found, the name as chosen is used.
  return AFacts.RealPath.empty() ? AChosen : AFacts.RealPath;
}

std::optional<db::TDatabaseHeader> ReadDatabaseHeader(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                                                       int& AError) {
  // AError stays 0 unless ReadFileStart sets it. That is how a failed read can be told from a
  // start that did not parse as a header, since both return nothing.
  AError = 0;
  const auto Start = AFiles.ReadFileStart(ADataBaseFile, db::DatabaseHeaderReadSize, AError);
  return Start ? db::ParseDatabaseHeader(*Start) : std::nullopt;
}

std::optional<std::string> RefusalOfFile(const platform::TFileFacts& AFacts) {
  switch (AFacts.Kind) {
    case platform::TFileKind::Missing:
      return std::nullopt;
    case platform::TFileKind::Regular:
      break;
    default:
      return texts::SNotAFile + KindName(AFacts.Kind);
  }
  // More than one hard link means the file has other names. Example: LinkCount 3 fills %n with 3.
  if (AFacts.LinkCount > 1) {
    return texts::Filled(texts::SManyNames, {{"%n", std::to_string(AFacts.LinkCount)}});
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfRestoreOver(const std::optional<db::TDatabaseHeader>& AHeader,
                                                const std::string& ADataBaseFile) {
  if (!AHeader) {
    return std::nullopt;  // whatever stands there now, the backup is the database
  }
  if (AHeader->BackupLock != db::TBackupLockState::None) {
    // Without a named difference file, /db/a.fdb is reported with /db/a.fdb.delta.
    const std::string Delta = AHeader->DifferenceFile.empty() ? ADataBaseFile + ".delta" : AHeader->DifferenceFile;
    // Any lock state other than Merge is reported as stalled.
    const char* State = AHeader->BackupLock == db::TBackupLockState::Merge ? texts::SMerge : texts::SStalled;
    return texts::Filled(texts::SBackupLocked, {{"%state", State}, {"%delta", Delta}});
  }
  // A nonzero next header page with no named continuation files still counts as multi-file and is
  // reported as unnamed files.
  if (!AHeader->ContinuationFiles.empty() || AHeader->NextHeaderPage != 0) {
    const std::string Files = AHeader->ContinuationFiles.empty() ? std::string(texts::SUnnamedFiles)
                                                                 : Joined(AHeader->ContinuationFiles);
    return texts::Filled(texts::SMultiFile, {{"%files", Files}});
  }
  return std::nullopt;
}

std::vector<std::string> OtherEngines(const std::vector<std::string>& AProviders, int AEngineMajor) {
  // Major 4 and above counts as Engine13, lower as Engine12. Remote and Loopback are also dropped,
  // with case ignored. Example: {Remote, engine13, Engine12} with major 5 gives {Engine12}.
  const char* OwnEngine = AEngineMajor >= 4 ? "Engine13" : "Engine12";
  std::vector<std::string> Others;
  for (const std::string& Provider : AProviders) {
    if (!platform::SameTextIgnoringCase(Provider, OwnEngine) && !platform::SameTextIgnoringCase(Provider, "Remote") &&
        !platform::SameTextIgnoringCase(Provider, "Loopback")) {
      Others.push_back(Provider);
    }
  }
  return Others;
}

bool ReleaseRefusesStructure(std::optional<int> AEngineMajor, db::TOdsVersion AOds) {
  // Only an engine whose structures are known here can be taken at its word.
  return AEngineMajor && db::OdsWrittenBy(*AEngineMajor) && !db::EngineOpens(*AEngineMajor, AOds);
}

std::string OtherEnginesNote(db::TOdsVersion AOds, int AEngineMajor, const std::vector<std::string>& AOtherEngines) {
  return texts::Filled(texts::SStructureLeftToProviders, {{"%ods", db::OdsText(AOds)},
                                                          {"%engine", std::to_string(AEngineMajor)},
                                                          {"%providers", Joined(AOtherEngines)}});
}

std::optional<std::string> RefusalOfHeader(const std::optional<db::TDatabaseHeader>& AHeader,
                                           std::optional<int> AEngineMajor, const std::string& ADataBaseFile,
                                           const std::vector<std::string>& AOtherEngines) {
  if (!AHeader) {
    return std::string(texts::SNotADatabase);
  }
  if (AHeader->FileSequence != 0) {
    return std::string(texts::SSecondaryFile);
  }
  // When other engine providers are listed, the structure is left to them and no refusal is made
  // here.
  if (ReleaseRefusesStructure(AEngineMajor, AHeader->Ods) && AOtherEngines.empty()) {
    // The dereferences hold because ReleaseRefusesStructure is true only when AEngineMajor and
    // OdsWrittenBy both have values.
    return texts::Filled(texts::SOtherStructure, {{"%writer", WriterText(AHeader->Ods)},
                                                  {"%ods", db::OdsText(AHeader->Ods)},
                                                  {"%engine", std::to_string(*AEngineMajor)},
                                                  {"%opens", db::OdsText(*db::OdsWrittenBy(*AEngineMajor))}});
  }
  // This reuses the restore-over checks, so a backup-locked or multi-file database is refused here
  // too.
  if (auto Refusal = RefusalOfRestoreOver(AHeader, ADataBaseFile)) {
    return Refusal;
  }
  if (AHeader->Shutdown != db::TShutdownMode::Online) {
    return texts::Filled(texts::SShutDown, {{"%mode", ShutdownName(AHeader->Shutdown)}});
  }
  return std::nullopt;
}

std::string FormatSize(std::uint64_t ABytes, TRounding ARounding) {
  const auto InUnits = [&](std::uint64_t AUnit) {
    // Up counts a partial unit as a whole one. Example: 1536 bytes gives 2 with Up and 1 with
    // Down.
    return ARounding == TRounding::Up ? ABytes / AUnit + (ABytes % AUnit != 0 ? 1 : 0) : ABytes / AUnit;
  };
  if (ABytes < Kilobyte) {
    return std::to_string(ABytes) + BytesWord(ABytes);
  }
  // Rounding can push the count to 1024 and on to megabytes. Example: 1,048,575 bytes gives 1
  // megabyte with Up and 1023 kilobytes with Down.
  if (InUnits(Kilobyte) < 1024) {
    return std::to_string(InUnits(Kilobyte)) + texts::SKilobytes;
  }
  return std::to_string(InUnits(Megabyte)) + texts::SMegabytes;
}

std::string NoRoomRefusal(std::uint64_t ADatabaseSize, std::uint64_t AFreeSpace) {
  // Need is rounded up and free space down. Example: 1025 bytes needed shows as 2 kilobytes, while
  // 2047 free shows as 1.
  return texts::Filled(texts::SNoRoom, {{"%need", FormatSize(ADatabaseSize, TRounding::Up)},
                                        {"%free", FormatSize(AFreeSpace, TRounding::Down)}});
}

std::optional<std::string> MeaningOfFileError(int AError) {
  switch (platform::KindOfFileError(AError)) {
    case platform::TFileErrorKind::NotFound:
      return texts::SNoSuchFile;
    case platform::TFileErrorKind::NoAccess:
      return texts::SNoAccess;
    case platform::TFileErrorKind::NoRoom:
      return texts::SNoRoomOnDisk;
    case platform::TFileErrorKind::InUse:
      return texts::SDatabaseHeldByAnother;
    // Other has no text of its own, and the function returns nothing for it.
    case platform::TFileErrorKind::Other:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfRights(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                                           const std::optional<std::string>& ALockFolder) {
  // The file, then its folder, then the lock folder if given are checked, and the first refusal
  // found is the one reported.
  if (const auto Refusal = AFiles.FindFileWriteRefusal(ADataBaseFile)) {
    return RightsLine(texts::SNoRightToDatabase, *Refusal);
  }
  if (const auto Refusal = AFiles.FindFolderWriteRefusal(platform::SplitPath(ADataBaseFile).Folder)) {
    return RightsLine(texts::SNoRightToFolder, *Refusal);
  }
  if (const auto Refusal = ALockFolder ? AFiles.FindFolderWriteRefusal(*ALockFolder) : std::nullopt) {
    return RightsLine(texts::SNoRightToLockFolder, *Refusal);
  }
  return std::nullopt;
}

std::optional<std::string> OwnerChangeNote(platform::TFileOperations& AFiles, const std::string& ADataBaseFile,
                                           const std::optional<std::string>& AOwnerBefore) {
  const auto OwnerNow = AFiles.FileOwnerName(ADataBaseFile);
  // No note is made when either owner is unknown or the two are equal.
  if (!AOwnerBefore || !OwnerNow || *AOwnerBefore == *OwnerNow) {
    return std::nullopt;
  }
  return texts::Filled(texts::SOwnerChanged,
                       {{"%path", ADataBaseFile}, {"%now", *OwnerNow}, {"%before", *AOwnerBefore}});
}

}  // namespace update
