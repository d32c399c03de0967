#pragma once

// The update without a window run in the test's own process: what it printed, and the run with
// the test's clock, file operations and client library names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/UnattendedRun.h"
#include "app/tests/UpdateRunFixture.h"

namespace app::testing {

// What the run printed: the log's lines and the boxes' lines.
class TRecordedOutput final : public TUnattendedOutput {
public:
  std::vector<std::string> LogLines;
  std::vector<std::string> MessageLines;
  std::function<void(const std::string&)> OnLogLine;

  void WriteLogLine(std::string_view ALine) override {
    LogLines.emplace_back(ALine);
    if (OnLogLine) {
      OnLogLine(LogLines.back());
    }
  }
  void WriteMessage(std::string_view ALine) override { MessageLines.emplace_back(ALine); }
};

class Unattended : public ::testing::Test {
protected:
  TExitStatus Run(const std::vector<std::string>& AArguments,
                  const package::TResourceSource& APackage = package::EmbeddedResources(),
                  std::stop_token AStop = {}, TReportFacts* AFacts = nullptr) {
    const TCommandLine Line = ParseCommandLine(AArguments);
    EXPECT_EQ(Line.FKind, TCommandKind::Unattended) << Line.FError;
    TUnattendedEnvironment Environment{APackage, "/usr/bin/dbupdate", [] { return TLocaleTimeSettings{}; }};
    Environment.Clock = [] { return RunMoment; };
    if (FFileOperations) {
      Environment.FileOperations = FFileOperations;
    }
    Environment.ClientLibraryNames = FClientLibraryNames;
    return RunUnattended(Line, Environment, FOutput, std::move(AStop), AFacts);
  }

  // The log's lines without their time stamps, each checked for the stamp of the run's moment.
  std::vector<std::string> Messages() const { return MessagesOf(FOutput.LogLines, RunMoment, TLocaleTimeSettings{}); }

  testsupport::TTempFolder FFolder;
  TRecordedOutput FOutput;
  std::shared_ptr<platform::TFileOperations> FFileOperations;
  std::vector<std::string> FClientLibraryNames = db::ClientLibraryNames;
};

}  // namespace app::testing
