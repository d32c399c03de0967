/*
 * Builds the JSON report of an unattended run from TReportFacts. ReportText assembles one ordered
 * object from per-section helpers, each of which writes null for a missing run, header or value
 * instead of leaving its key out, so the top-level keys and each section's keys are the same
 * whatever happened. DescribePackage hashes the descriptor and script resources whether or not
 * they load as a package. UtcTimeText and OutcomeName supply the time stamps and the outcome's
 * name.
 */
#include "app/cli/RunReport.h"

#include <nlohmann/json.hpp>

#include "platform/Sha256.h"

namespace app {
namespace {

using json = nlohmann::ordered_json;

// An empty optional gives null, a present one its value.
template <typename T>
json OrNull(const std::optional<T>& AValue) {
  return AValue ? json(*AValue) : json(nullptr);
}

// An empty string is written as null, for example a statement whose first line is empty.
json OrNull(const std::string& AText) { return AText.empty() ? json(nullptr) : json(AText); }

// 0 stands for no code and is written as null.
json CodeOrNull(long ACode) { return ACode == 0 ? json(nullptr) : json(ACode); }

// A missing resource gives an empty string, which is still hashed.
std::string BytesOf(const std::optional<package::TResourceBytes>& ABytes) {
  return ABytes ? std::string(reinterpret_cast<const char*>(ABytes->data()), ABytes->size()) : std::string();
}

const char* ModeName(TReportMode AMode) {
  switch (AMode) {
    case TReportMode::Check:
      return "check";
    case TReportMode::RestoreInterrupted:
      return "restore-interrupted";
    // Every mode not listed is named update.
    default:
      return "update";
  }
}

const char* StepName(update::TRunStep AStep) {
  switch (AStep) {
    case update::TRunStep::Look:
      return "look";
    case update::TRunStep::Copy:
      return "copy";
    case update::TRunStep::Checks:
      return "checks";
    case update::TRunStep::Blocks:
      return "blocks";
    // Every step not listed is named finish.
    default:
      return "finish";
  }
}

json PackagePart(const TReportPackage& APackage) {
  const auto& Loaded = APackage.Loaded;
  // When the package does not load, its title, versions and block count are null but the three
  // hashes are still written.
  return {{"title", Loaded ? OrNull(Loaded->FUpdTitle) : json(nullptr)},
          {"from_version", Loaded ? json(package::FormatVersion(Loaded->FFromBDVer)) : json(nullptr)},
          {"to_version", Loaded ? json(package::FormatVersion(Loaded->FToBDVer)) : json(nullptr)},
          {"blocks", Loaded ? json(Loaded->FScriptBlock.size()) : json(nullptr)},
          {"sha256", APackage.Sha256},
          {"descriptor_sha256", APackage.DescriptorSha256},
          {"script_sha256", APackage.ScriptSha256}};
}

json DatabasePart(const TReportFacts& AFacts) {
  // Null pointers stand for an absent run or header, so each field below can test them once.
  const update::TRunReport* Run = AFacts.Run ? &*AFacts.Run : nullptr;
  const db::TDatabaseHeader* Header = Run && Run->Header ? &*Run->Header : nullptr;
  return {{"name", AFacts.DatabaseName},
          {"real_file", Run ? OrNull(Run->RealFile) : json(nullptr)},
          {"size", Run ? OrNull(Run->Size) : json(nullptr)},
          {"ods", Header ? json(db::OdsText(Header->Ods)) : json(nullptr)},
          {"page_size", Header ? json(Header->PageSize) : json(nullptr)}};
}

json StepsPart(const update::TRunReport* ARun) {
  return {{"look_ms", ARun ? OrNull(ARun->LookMs) : json(nullptr)},
          {"copy_ms", ARun ? OrNull(ARun->CopyMs) : json(nullptr)},
          {"copy_way", ARun && ARun->Cloned ? json(*ARun->Cloned ? "clone" : "copy") : json(nullptr)},
          {"checks_ms", ARun ? OrNull(ARun->ChecksMs) : json(nullptr)},
          {"blocks_ms", ARun ? json(ARun->BlockMs) : json::array()}};
}

json BackupPart(const update::TRunReport* ARun) {
  const bool Made = ARun && !ARun->BackupFile.empty();
  // kept is false when no backup file was made.
  return {{"file", Made ? json(ARun->BackupFile) : json(nullptr)}, {"kept", Made && ARun->BackupKept}};
}

// Up to the first CR or LF; with neither, find_first_of gives npos and the whole text is kept.
std::string FirstLineOf(const std::string& AText) { return AText.substr(0, AText.find_first_of("\r\n")); }

json BlockErrorsPart(const update::TRunReport* ARun) {
  json Errors = json::array();
  if (ARun == nullptr) {
    return Errors;
  }
  for (const update::TBlockError& Error : ARun->BlockErrors) {
    Errors.push_back({{"block", Error.Block},
                      {"statement", OrNull(FirstLineOf(Error.Statement))},
                      {"sqlcode", CodeOrNull(Error.SQLCode)},
                      {"gds_code", CodeOrNull(Error.EngineErrorCode)},
                      {"text", Error.Text}});
  }
  return Errors;
}

json ErrorPart(const TReportFacts& AFacts) {
  const update::TRunReport* Run = AFacts.Run ? &*AFacts.Run : nullptr;
  // A start error gives step "start" with its text; no start error and no failed step gives all
  // nulls; otherwise the failed step's details come from the run.
  if (!AFacts.StartError.empty() || !Run || !Run->ErrorStep) {
    const bool Started = AFacts.StartError.empty();
    return {{"step", Started ? json(nullptr) : json("start")},
            {"block", nullptr},
            {"statement", nullptr},
            {"sqlcode", nullptr},
            {"gds_code", nullptr},
            {"text", Started ? json(nullptr) : json(AFacts.StartError)}};
  }
  return {{"step", StepName(*Run->ErrorStep)},
          {"block", OrNull(Run->FailedBlock)},
          {"statement", OrNull(FirstLineOf(Run->FailedStatement))},
          {"sqlcode", CodeOrNull(Run->SQLCode)},
          {"gds_code", CodeOrNull(Run->EngineErrorCode)},
          {"text", Run->ErrorText}};
}

}  // namespace

TReportPackage DescribePackage(const package::TResourceSource& AResources) {
  const std::string Descriptor =
      BytesOf(AResources.FindResource(package::DescriptorResourceType, package::DescriptorResourceId));
  const std::string Script = BytesOf(AResources.FindResource(package::ScriptResourceType, package::ScriptResourceId));
  TReportPackage Package;
  Package.DescriptorSha256 = platform::Sha256Hex(Descriptor);
  Package.ScriptSha256 = platform::Sha256Hex(Script);
  // The combined hash is over the descriptor's bytes followed directly by the script's, not over
  // the two hashes.
  Package.Sha256 = platform::Sha256Hex(Descriptor + Script);
  package::TUpdatePackage Loaded;
  // Loaded stays empty when LoadUpdateInfo fails.
  if (package::LoadUpdateInfo(AResources, Loaded)) {
    Package.Loaded = std::move(Loaded);
  }
  return Package;
}

std::string UtcTimeText(std::chrono::system_clock::time_point ATime) {
  using namespace std::chrono;
  // floor rounds toward the past, so for a time before the epoch the time of day still falls
  // between 0 and 24 hours.
  const auto Millis = floor<milliseconds>(ATime);
  const auto Day = floor<days>(Millis);
  const year_month_day Date(Day);
  const hh_mm_ss Time(Millis - Day);
  char Text[32];
  // For 1.5 s past the epoch this gives 1970-01-01T00:00:01.500Z, 24 characters, within the
  // 32-byte buffer.
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                static_cast<int>(Time.hours().count()), static_cast<int>(Time.minutes().count()),
                static_cast<int>(Time.seconds().count()), static_cast<int>(Time.subseconds().count()));
  return Text;
}

const char* OutcomeName(TExitStatus AStatus, TReportMode AMode) {
  switch (AStatus) {
    case TExitStatus::Updated:
      // The same status is named check_passed when the run was a check.
      return AMode == TReportMode::Check ? "check_passed" : "updated";
    case TExitStatus::CannotStart:
      return "cannot_start";
    case TExitStatus::BadCommandLine:
      return "bad_command_line";
    case TExitStatus::NothingDone:
      return "refused";
    case TExitStatus::Failed:
      return "failed_restored";
    case TExitStatus::NotRestored:
      return "not_restored";
    case TExitStatus::PendingRun:
      return "pending_run";
    case TExitStatus::Stopped:
      return "stopped";
    case TExitStatus::InterruptedRestored:
      return "interrupted_restored";
    case TExitStatus::NoDisplay:
      return "no_display";
    case TExitStatus::CheckFailed:
      return "check_failed";
  }
  // Reached only for a value outside the listed cases.
  return "unknown";
}

std::string ReportText(const TReportFacts& AFacts) {
  const update::TRunReport* Run = AFacts.Run ? &*AFacts.Run : nullptr;
  const json Report = {
      {"report_version", ReportVersion},
      {"program_version", DBUPDATE_VERSION},
      {"mode", ModeName(AFacts.Mode)},
      {"package", PackagePart(AFacts.Package)},
      {"database", DatabasePart(AFacts)},
      {"client_library", {{"file", OrNull(AFacts.ClientLibraryFile)}, {"version", OrNull(AFacts.ClientLibraryVersion)}}},
      {"started", UtcTimeText(AFacts.Started)},
      {"ended", UtcTimeText(AFacts.Ended)},
      {"steps", StepsPart(Run)},
      {"backup", BackupPart(Run)},
      {"outcome", {{"status", static_cast<int>(AFacts.Status)}, {"name", OutcomeName(AFacts.Status, AFacts.Mode)}}},
      {"error", ErrorPart(AFacts)},
      {"block_errors", BlockErrorsPart(Run)},
      {"log", AFacts.LogLines},
  };
  // Texts that are not UTF-8 (a file name's bytes, an engine's message) are written with the
  // replacement character rather than ending the report.
  return Report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace app
