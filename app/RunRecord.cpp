#include "app/RunRecord.h"

#include <cstdint>
#include <cstdio>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"

namespace app {
namespace {

constexpr std::string_view SRecordSuffix = ".update-in-progress";
constexpr std::string_view SRecordHeader = "dbupdate: an update of this database is in progress\n";
constexpr std::string_view SBackupKey = "backup=";

bool IsPlainFileName(std::string_view AName) {
  return !AName.empty() && AName != "." && AName != ".." && AName.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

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

}  // namespace app
