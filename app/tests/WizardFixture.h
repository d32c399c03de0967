#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tests/FakeScreen.h"
#include "app/ufrmMain.h"
#include "package/EmbeddedResources.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/TempFolder.h"

namespace app::testing {

// Log lines without their time stamps, each line checked for the stamp of AMoment in ASettings
// and for the final semicolon.
[[nodiscard]] inline std::vector<std::string> MessagesOf(const std::vector<std::string>& ALines,
                                                         const platform::TLocalDateTime& AMoment,
                                                         const TLocaleTimeSettings& ASettings) {
  std::string Stamp(1, '[');
  Stamp += FormatLogTimeStamp(AMoment, ASettings);
  Stamp += "] ";
  std::vector<std::string> Result;
  for (const std::string& Line : ALines) {
    EXPECT_TRUE(Line.starts_with(Stamp) && Line.ends_with(";")) << Line;
    Result.push_back(Line.substr(Stamp.size(), Line.size() - Stamp.size() - 1));
  }
  return Result;
}

// A started wizard with the embedded package on a fake screen, and a temporary folder for
// the databases it is pointed at.
class TWizardFixture : public ::testing::Test {
protected:
  void StartWizard(const package::TResourceSource& AResources = package::EmbeddedResources(),
                   std::vector<std::string> AArguments = {}) {
    FWizard.reset();
    auto OnBox = std::move(FScreen.OnBox);
    auto OnTask = std::move(FScreen.OnTask);
    FScreen.Reset();
    FScreen.OnBox = std::move(OnBox);
    FScreen.OnTask = std::move(OnTask);
    TWizardEnvironment Environment{AResources, FClientLibrary ? FClientLibrary : testsupport::ClientLibrary(),
                                   std::move(AArguments), "/usr/bin/dbupdate"};
    Environment.Clock = FClock;
    if (FFileOperations) {
      Environment.FileOperations = FFileOperations;
    }
    FWizard = std::make_unique<TfrmMain>(FScreen, std::move(Environment));
    FWizard->FormCreate();
    ASSERT_FALSE(FScreen.Terminated);
  }

  // Next on the selection page, as the window calls it, and the window's loop until the run
  // that it starts has ended.
  void PressNextAndWait() {
    FWizard->RunHandler([this] { FWizard->Next_ButtonClick(); });
    WaitForRun();
  }
  void WaitForRun() {
    ASSERT_TRUE(FScreen.RunTasksUntil([this] { return !FWizard->UpdateRunning(); })) << "the run hangs";
  }

  // The logged messages, each line checked for the time stamp of its moment in the screen's
  // regional settings and for the final semicolon.
  [[nodiscard]] std::vector<std::string> Messages() const {
    return MessagesOf(FScreen.Log, FClock(), FScreen.TimeSettings);
  }

  testsupport::TTempFolder FFolder;
  TFakeScreen FScreen;
  // A fixed moment, so that backup names and time stamps are known.
  std::function<platform::TLocalDateTime()> FClock = [] { return platform::TLocalDateTime{2014, 7, 5, 8, 3, 9, 0}; };
  std::shared_ptr<platform::TFileOperations> FFileOperations;
  std::shared_ptr<const db::TIBClientLibrary> FClientLibrary;  // none: the real one
  std::unique_ptr<TfrmMain> FWizard;
};

}  // namespace app::testing
