// Runs one update on a database with the file recorder preloaded, for the power-cut tests:
// power_cut_child DATABASE good|failing|recover [hidden-name].
//   good     a package of two blocks that both change the database; the backup is deleted at
//            the end, as the user is asked.
//   failing  a package whose second block fails: the backup goes back.
//   recover  no run: the wizard finds the record of an interrupted run and puts its backup back.
//   hidden-name: the backup is copied under a hidden temporary name, as where the file system
//            refuses unnamed files.
// After each file operation that reported success, the child marks each name it touched as one
// that must now be on disk whatever happens. At its end it says which ways the copy tried:
// "copy steps: clone=N copy-range=N read-write=N".
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/tests/FakeScreen.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/ufrmMain.h"
#include "package/EmbeddedResources.h"
#include "testsupport/CopySteps.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/powercut/RecordFormat.h"

namespace {

using namespace app;

class TMarkingFileOperations final : public testsupport::TForwardingFileOperations {
public:
  using TForwardingFileOperations::TForwardingFileOperations;

  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    return Marked(TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, AProgress), {ATo});
  }
  platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
    return Marked(TForwardingFileOperations::ReplaceFile(AFrom, ATo), {AFrom, ATo});
  }
  platform::TFileResult DeleteFile(const std::string& APath) override {
    return Marked(TForwardingFileOperations::DeleteFile(APath), {APath});
  }
  platform::TFileResult FlushFile(const std::string& APath) override {
    return Marked(TForwardingFileOperations::FlushFile(APath), {APath});
  }
  platform::TFileResult WriteFileReplacing(const std::string& APath, std::string_view AContents) override {
    return Marked(TForwardingFileOperations::WriteFileReplacing(APath, AContents), {APath});
  }

private:
  platform::TFileResult Marked(const platform::TFileResult& AResult, std::initializer_list<std::string> APaths) {
    if (AResult.Succeeded() && FMark != nullptr) {
      for (const std::string& Path : APaths) {
        FMark(("durable " + platform::SplitPath(Path).FileName).c_str());
      }
    }
    return AResult;
  }

  testsupport::powercut::TMarkFunction FMark = reinterpret_cast<testsupport::powercut::TMarkFunction>(
      ::dlsym(RTLD_DEFAULT, testsupport::powercut::SMarkFunction));
};

std::string ScriptFor(const std::string& AMode) {
  const std::string Separator = "--block--\r\n";
  if (AMode == "good") {
    return testing::SChangeBlock + Separator + testing::SChangeBlock;
  }
  return testing::SChangeBlock + Separator + "ALTER TABLE T_NO_SUCH_TABLE ADD X INTEGER;\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc == 3 || argc == 4 ? argv[2] : "";
  const std::string Way = argc == 4 ? argv[3] : "";
  if ((Mode != "good" && Mode != "failing" && Mode != "recover") || (!Way.empty() && Way != "hidden-name")) {
    std::fputs("usage: power_cut_child DATABASE good|failing|recover [hidden-name]\n", stderr);
    return 2;
  }
  const testing::TMemoryResources Package(testsupport::EmbeddedDescriptor(), ScriptFor(Mode));
  testing::TFakeScreen Screen;  // answers every question Yes
  Screen.DialogAnswers = {std::string(argv[1])};
  testsupport::TCopySteps Steps;  // heard by the file operations: outlives them
  TWizardEnvironment Environment{Package, db::TIBClientLibrary::Load(), {}, argv[0]};
  platform::TSystemFileOperations::TOptions Options;
  Options.UseUnnamedTemporary = Way.empty();
  Environment.FileOperations = std::make_shared<TMarkingFileOperations>(Steps.Options(std::move(Options)));
  TfrmMain Wizard(Screen, Environment);
  Wizard.FormCreate();
  Wizard.Next_ButtonClick();
  Wizard.SelectDB_ButtonEditPropertiesButtonClick();
  if (Mode != "recover") {
    Wizard.RunHandler([&] { Wizard.Next_ButtonClick(); });
    Screen.RunTasksUntil([&] { return !Wizard.UpdateRunning(); });
  }
  for (const std::string& Line : Screen.Log) {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
  using platform::TCopyStep;
  std::fprintf(stderr, "copy steps: clone=%d copy-range=%d read-write=%d\n", Steps.Count(TCopyStep::Clone),
               Steps.Count(TCopyStep::CopyRange), Steps.Count(TCopyStep::ReadWrite));
  const bool Restored = Mode != "good";
  return Wizard.UpdateComplete() != Restored ? 0 : 1;
}
