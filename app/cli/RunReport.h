#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "package/UpdatePackage.h"
#include "update/UpdateRun.h"

namespace app {

// What a run or a check did, for a program to read: one JSON document with the same keys every
// time (null where a value does not apply). Its shape is dist/report.schema.json; a change to
// it that a reader may notice raises ReportVersion.
inline constexpr int ReportVersion = 1;

enum class TReportMode { Update, Check, RestoreInterrupted };

// The package as the program carries it: the digests identify it even when it cannot be used.
struct TReportPackage {
  std::optional<package::TUpdatePackage> Loaded;  // none when it cannot be used
  std::string DescriptorSha256;
  std::string ScriptSha256;
  std::string Sha256;  // of the descriptor's bytes followed by the script's
};

struct TReportFacts {
  TReportMode Mode = TReportMode::Update;
  TReportPackage Package;
  std::string DatabaseName;  // as given on the command line
  std::optional<std::string> ClientLibraryFile;
  std::optional<std::string> ClientLibraryVersion;
  std::chrono::system_clock::time_point Started;
  std::chrono::system_clock::time_point Ended;
  std::optional<update::TRunReport> Run;  // none when the run did not start
  std::string StartError;                 // why the program could not start the run, if so
  TExitStatus Status = TExitStatus::Updated;
  std::vector<std::string> LogLines;  // time-stamped, as the window shows them
};

// The package's digests, from the resources that hold it.
[[nodiscard]] TReportPackage DescribePackage(const package::TResourceSource& AResources);

// The document, indented, ending in a line break.
[[nodiscard]] std::string ReportText(const TReportFacts& AFacts);

// "2026-12-13T15:04:05.123Z".
[[nodiscard]] std::string UtcTimeText(std::chrono::system_clock::time_point ATime);

// The stable name of a status in a mode, e.g. "failed_restored".
[[nodiscard]] const char* OutcomeName(TExitStatus AStatus, TReportMode AMode);

}  // namespace app
