/*
 * Makes and recognises the names of an update run's files, and writes and reads the run's record.
 * Backups and check copies share one stamped form: a start, digits, "_", digits, then ".tmp".
 * StampedName builds that form and IsStampedName checks it. The record's name is the database's
 * name plus a suffix, or a shortened name with a digest when that would not fit. A record is a
 * fixed header line followed by a "backup=" line, and it is parsed back only when it keeps exactly
 * that form.
 */
#include "update/RunFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"

namespace update {
namespace {

// A backup's name: these around the moment's digits (see BackupFileName).
constexpr std::string_view BackupNameStart = "kvorn_";
constexpr std::string_view BackupNameEnd = ".tmp";
constexpr std::string_view CheckCopyNameStart = "kvorn_check_";

constexpr std::string_view SRecordSuffix = ".update-in-progress";
constexpr std::string_view SRecordHeader = "dbupdate: an update of this database is in progress\n";
constexpr std::string_view SBackupKey = "backup=";

bool IsPlainFileName(std::string_view AName) {
  // The explicit length 4 keeps the NUL in the set, so the name is refused for a NUL, either path
  // separator, a colon, "." or "..".
  return !AName.empty() && AName != "." && AName != ".." && AName.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string StampedName(std::string_view AStart, const platform::TLocalDateTime& ATime) {
  std::string Name(AStart);
  // Each field is written without zero padding, so the stamp's parts vary in length, and
  // IsStampedName checks only that they are digits.
  Name += std::to_string(ATime.Year) + std::to_string(ATime.Month) + std::to_string(ATime.Day) + "_" +
          std::to_string(ATime.Hour) + std::to_string(ATime.Minute) + std::to_string(ATime.Second);
  return Name.append(BackupNameEnd);
}

bool IsStampedName(std::string_view AName, std::string_view AStart) {
  if (!AName.starts_with(AStart) || !AName.ends_with(BackupNameEnd)) {
    return false;
  }
  // The stamp lies between the start and ".tmp". Because "kvorn_check_..." also begins with
  // "kvorn_", IsBackupFileName sees the stamp "check_..." and refuses it at the digit test, so a
  // check copy is never taken for a backup.
  const std::string_view Stamp = AName.substr(AStart.size(), AName.size() - AStart.size() - BackupNameEnd.size());
  const auto Underscore = Stamp.find('_');
  const auto Digits = [](std::string_view APart) {
    return !APart.empty() && std::all_of(APart.begin(), APart.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
  };
  // The split is at the first "_", and both sides must be non-empty and all digits. For example,
  // "1_2_3" fails because its right side "2_3" holds an underscore.
  return Underscore != std::string_view::npos && Digits(Stamp.substr(0, Underscore)) &&
         Digits(Stamp.substr(Underscore + 1));
}

bool IsCheckCopyName(std::string_view AName) { return IsStampedName(AName, CheckCopyNameStart); }

}  // namespace

std::string BackupFileName(const platform::TLocalDateTime& ATime) { return StampedName(BackupNameStart, ATime); }

bool IsBackupFileName(std::string_view AName) { return IsStampedName(AName, BackupNameStart); }

std::string CheckCopyFileName(const platform::TLocalDateTime& ATime) { return StampedName(CheckCopyNameStart, ATime); }

bool IsRunTemporaryFile(std::string_view AName, std::string_view ARecordName) {
  if (platform::IsTemporaryNameOf(AName, ARecordName) || IsCheckCopyName(AName)) {
    return true;
  }
  // A hidden name: a dot, then the copy's own name.
  const auto CopyEnd = AName.find(BackupNameEnd, 1);
  if (!AName.starts_with('.') || CopyEnd == std::string_view::npos) {
    return false;
  }
  // For ".kvorn_1_2.tmp.x" the Copy is "kvorn_1_2.tmp": everything after the dot up to and
  // including the first ".tmp". IsTemporaryNameOf then decides whether the whole name is a
  // temporary of that copy.
  const std::string_view Copy = AName.substr(1, CopyEnd + BackupNameEnd.size() - 1);
  return (IsBackupFileName(Copy) || IsCheckCopyName(Copy)) && platform::IsTemporaryNameOf(AName, Copy);
}

std::string RunRecordFile(const std::string& ADataBaseFile) {
  const platform::TPathParts Parts = platform::SplitPath(ADataBaseFile);
  if (platform::FitsInFileName(Parts.FileName + std::string(SRecordSuffix))) {
    return ADataBaseFile + std::string(SRecordSuffix);
  }
  // A database name too long to take the suffix: its start and a digest of the whole name, so
  // that each database still has a record name of its own, the same at every start.
  std::uint64_t Digest = 14695981039346656037ULL;  // FNV-1a
  for (const char Byte : Parts.FileName) {
    Digest = (Digest ^ static_cast<unsigned char>(Byte)) * 1099511628211ULL;
  }
  char Hex[17];
  // Hex holds 16 hex digits and the terminating NUL, padded with zeros to full width.
  std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Digest));
  std::string End(1, '~');
  End += Hex;
  End += SRecordSuffix;
  return Parts.Folder + platform::FileNameFitting(Parts.FileName, End);
}

std::string FormatRunRecord(const std::string& ABackupName) {
  return std::string(SRecordHeader) + std::string(SBackupKey) + ABackupName + "\n";
}

std::optional<std::string> ParseRunRecord(std::string_view AContent) {
  // The header must match exactly, newline included, and "backup=" must follow it at once.
  if (!AContent.starts_with(SRecordHeader)) {
    return std::nullopt;
  }
  std::string_view Rest = AContent.substr(SRecordHeader.size());
  if (!Rest.starts_with(SBackupKey)) {
    return std::nullopt;
  }
  Rest.remove_prefix(SBackupKey.size());
  const auto LineEnd = Rest.find('\n');
  if (LineEnd == std::string_view::npos) {
    return std::nullopt;  // cut short: not a record this program wrote
  }
  const std::string_view Name = Rest.substr(0, LineEnd);
  if (!IsPlainFileName(Name)) {
    return std::nullopt;
  }
  return std::string(Name);
}

}  // namespace update
