// Runs the packaged update on a database and kills itself, as a user ending the program would,
// at one chosen point of the run: update_crash_child DATABASE POINT. Just before the kill it
// says on standard error where it is, from what the run is doing at that moment, so that the
// test can tell that the kill landed where it meant it to.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "update/RunFiles.h"
#include "app/tests/CrashReport.h"
#include "testsupport/PackagedUpdate.h"
#include "app/tests/FakeScreen.h"
#include "app/ufrmMain.h"
#include "package/EmbeddedResources.h"
#include "testsupport/ForwardingFileOperations.h"

namespace {

using namespace app;

[[noreturn]] void Kill(const std::string& AReached) {
  std::fprintf(stderr, "%s%s\n", std::string(testing::SReachedPrefix).c_str(), AReached.c_str());
  std::fflush(stderr);
  std::raise(SIGKILL);
  std::abort();
}

std::string NameOf(const std::string& APath) { return platform::SplitPath(APath).FileName; }


// The real file operations, with the kill points of the backup, the restore and the record's
// removal.
class TKillingFileOperations final : public testsupport::TForwardingFileOperations {
public:
  TKillingFileOperations(std::string ADatabase, std::string APoint)
      : FDatabase(std::move(ADatabase)), FPoint(std::move(APoint)) {}

  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    const auto Result = TForwardingFileOperations::CopyFileNoReplace(
        AFrom, ATo, [&](std::uint64_t ACopied, std::uint64_t ATotal) {
          if (FPoint == "copy" && ACopied >= ATotal / 2 && ACopied < ATotal) {
            Kill("copy " + std::to_string(ACopied) + " of " + std::to_string(ATotal));
          }
          AProgress(ACopied, ATotal);
        });
    if (FPoint == "backup-named") {
      Kill("backup " + NameOf(ATo) + (Result.Succeeded() ? " named" : " failed"));
    }
    return Result;
  }
  platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
    const std::string What = "replace " + NameOf(AFrom) + " -> " + NameOf(ATo);
    if (FPoint == "restore-before") {
      Kill(What + " before");
    }
    const auto Result = TForwardingFileOperations::ReplaceFile(AFrom, ATo);
    if (FPoint == "restore-after") {
      Kill(What + (Result.Succeeded() ? " done" : " failed"));
    }
    return Result;
  }
  platform::TFileResult DeleteFile(const std::string& APath) override {
    const bool Record = APath == update::RunRecordFile(FDatabase);
    if (Record && FPoint == "record-removal-before") {
      Kill("delete " + NameOf(APath) + " before");
    }
    const auto Result = TForwardingFileOperations::DeleteFile(APath);
    if (Record && FPoint == "record-removal-after") {
      Kill("delete " + NameOf(APath) + (Result.Succeeded() ? " done" : " failed"));
    }
    return Result;
  }

private:
  std::string FDatabase;
  std::string FPoint;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: update_crash_child DATABASE POINT\n", stderr);
    return 2;
  }
  const std::string Point = argv[2];
  testing::TFakeScreen Screen;
  Screen.DialogAnswers = {std::string(argv[1])};
  TWizardEnvironment Environment{package::EmbeddedResources(), db::TIBClientLibrary::Load(), {}, argv[0]};
  Environment.FileOperations = std::make_shared<TKillingFileOperations>(argv[1], Point);
  // The moment the tests expect, so that they know the backup's name.
  Environment.Clock = [] { return platform::TLocalDateTime{2014, 7, 5, 8, 3, 9, 0}; };
  TfrmMain Wizard(Screen, Environment);
  // In a block: once the first statement of block 3 went through. Each block comes to the
  // executor as a new script text.
  std::string BlockText;
  int Block = -1;
  int StatementsInBlock = 0;
  Wizard.Run().Script().OnStatementExecuted = [&](update::TIBScript& AScript) {
    if (AScript.ScriptText() != BlockText) {
      BlockText = AScript.ScriptText();
      ++Block;
      StatementsInBlock = 0;
    }
    if (Point == "block" && Block == 3 && ++StatementsInBlock == 1) {
      Kill("statement 1 of " + testsupport::ScriptOnOneLine(AScript.ScriptText()));
    }
  };
  Wizard.FormCreate();
  Wizard.Next_ButtonClick();
  Wizard.SelectDB_ButtonEditPropertiesButtonClick();
  Wizard.RunHandler([&] { Wizard.Next_ButtonClick(); });
  Screen.RunTasksUntil([&] { return !Wizard.UpdateRunning(); });
  std::fputs("the run ended before the kill point\n", stderr);
  return 3;
}
