// The update without a window: the wizard's logic walked through by the command line. The screen
// below stands in for the window: it prints the log and the boxes, answers the questions from the
// options, and runs the message loop on the thread that made the wizard, as the window's thread.
#include "app/UnattendedRun.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "app/ApplicationErrors.h"
#include "app/ClientLibraryStart.h"
#include "app/DatabaseFileCheck.h"
#include "update/RunFiles.h"
#include "app/ufrmMain.h"
#include "db/IBErrors.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace app {
namespace {

constexpr const char* SYes = "Да";
constexpr const char* SNo = "Нет";
constexpr const char* SUnusablePackage = "Пакет обновления не может быть использован";
constexpr const char* SLogIsRunFile =
    "журнал нельзя писать в файл базы данных, в запись о её обновлении или в резервную копию: ";

// A box's text on one line: its line breaks become blanks.
std::string OneLine(std::string_view AText) {
  std::string Line;
  for (std::size_t Index = 0; Index < AText.size(); ++Index) {
    const char Char = AText[Index];
    if (Char == '\r' || Char == '\n') {
      if (Char == '\r' && Index + 1 < AText.size() && AText[Index + 1] == '\n') {
        ++Index;
      }
      Line += ' ';
    } else {
      Line += Char;
    }
  }
  while (!Line.empty() && Line.back() == ' ') {
    Line.pop_back();
  }
  return Line;
}

class TUnattendedScreen final : public TWizardScreen {
public:
  TUnattendedScreen(const TCommandLine& ACommandLine, std::string ADatabase, TUnattendedOutput& AOutput,
                    std::function<TLocaleTimeSettings()> AReadTimeSettings)
      : FCommandLine(ACommandLine),
        FDatabase(std::move(ADatabase)),
        FOutput(AOutput),
        FReadTimeSettings(std::move(AReadTimeSettings)) {}

  void SetActivePage(int APageIndex) override { FPage = APageIndex; }
  [[nodiscard]] int ActivePage() const override { return FPage; }
  void SetNextEnabled(bool AEnabled) override { FNextEnabled = AEnabled; }
  void SetLabelText(TWizardLabel /*ALabel*/, const std::string& /*AText*/) override {}
  void SetTitleFont(int /*APointsLarger*/, bool /*ABold*/) override {}
  void SetDBFileText(const std::string& /*AText*/) override {}
  void SetCancelCaption(const std::string& /*ACaption*/) override {}
  [[nodiscard]] std::optional<std::string> RunOpenDialog() override { return FDatabase; }
  TModalResult ShowMessageBox(const TMessageBox& ABox) override;
  void AppendLogLine(const std::string& ALine) override { FOutput.WriteLogLine(ALine); }
  void ShowProgress(std::uint64_t /*ADone*/, std::uint64_t /*ATotal*/) override {}
  void HideProgress() override {}
  void RunOnWindowThread(std::function<void()> ATask) override {
    {
      const std::lock_guard Lock(FTasksMutex);
      FTasks.push_back(std::move(ATask));
    }
    FTaskQueued.notify_one();
  }
  void CloseWindow() override { FCloseRequested = true; }
  void Terminate() override { FTerminated = true; }
  [[nodiscard]] TLocaleTimeSettings ReadLocaleTimeSettings() const override { return FReadTimeSettings(); }

  [[nodiscard]] bool NextEnabled() const { return FNextEnabled; }
  [[nodiscard]] bool Terminated() const { return FTerminated; }

  // The message loop: runs the queued tasks as they come, and puts a request to close through
  // the wizard's close query, until ADone says so.
  void RunTasksUntil(TfrmMain& AWizard, const std::function<bool()>& ADone) {
    while (!ADone()) {
      std::function<void()> Task;
      {
        std::unique_lock Lock(FTasksMutex);
        FTaskQueued.wait(Lock, [this] { return !FTasks.empty(); });
        Task = std::move(FTasks.front());
        FTasks.pop_front();
      }
      Task();
      if (std::exchange(FCloseRequested, false)) {
        bool CanClose = true;
        AWizard.RunHandler([&] { AWizard.FormCloseQuery(CanClose); });
      }
    }
  }

private:
  TModalResult Answer(TWizardQuestion AQuestion) const {
    switch (AQuestion) {
      case TWizardQuestion::Exit:
        return TModalResult::Yes;  // asked only when a stop was requested
      case TWizardQuestion::DeleteBackup:
        return FCommandLine.FBackupAnswer == TBackupAnswer::Delete ? TModalResult::Yes : TModalResult::No;
      case TWizardQuestion::RestoreInterrupted:
        return FCommandLine.FRestoreInterrupted ? TModalResult::Yes : TModalResult::No;
      default:
        return TModalResult::No;  // nothing is done that nobody asked for
    }
  }

  const TCommandLine& FCommandLine;
  std::string FDatabase;
  TUnattendedOutput& FOutput;
  std::function<TLocaleTimeSettings()> FReadTimeSettings;
  int FPage = -1;
  bool FNextEnabled = true;
  bool FCloseRequested = false;
  bool FTerminated = false;
  std::mutex FTasksMutex;
  std::condition_variable FTaskQueued;
  std::deque<std::function<void()>> FTasks;
};

TModalResult TUnattendedScreen::ShowMessageBox(const TMessageBox& ABox) {
  if (ABox.Buttons == TMessageButtons::Ok) {
    FOutput.WriteMessage(OneLine(ABox.Text));
    return TModalResult::Ok;
  }
  const TModalResult Result = Answer(ABox.Question);
  if (ABox.Question != TWizardQuestion::Exit) {
    std::string Line = OneLine(ABox.Text);
    Line.append(" ").append(Result == TModalResult::Yes ? SYes : SNo);
    FOutput.WriteMessage(Line);
  }
  return Result;
}

TExitStatus StatusOf(TRunOutcome AOutcome) {
  switch (AOutcome) {
    case TRunOutcome::Updated:
      return TExitStatus::Updated;
    case TRunOutcome::NothingDone:
      return TExitStatus::NothingDone;
    case TRunOutcome::Failed:
      return TExitStatus::Failed;
    case TRunOutcome::Stopped:
      return TExitStatus::Stopped;
    case TRunOutcome::PendingRun:
      return TExitStatus::PendingRun;
    case TRunOutcome::InterruptedRestored:
      return TExitStatus::InterruptedRestored;
    default:
      return TExitStatus::NotRestored;  // a run that ended nobody knows where
  }
}

// The walk through the wizard's pages that the user would make, with the database of the
// command line chosen in the file dialog.
TExitStatus WalkThroughWizard(TfrmMain& AWizard, TUnattendedScreen& AScreen, const std::stop_token& AStop) {
  AWizard.RunHandler([&] { AWizard.FormCreate(); });
  if (AScreen.Terminated()) {
    return TExitStatus::CannotStart;  // the package: its box has said so
  }
  AWizard.RunHandler([&] { AWizard.Next_ButtonClick(); });
  AWizard.RunHandler([&] { AWizard.SelectDB_ButtonEditPropertiesButtonClick(0); });
  const TRunOutcome Chosen = AWizard.RunOutcome();
  if (Chosen == TRunOutcome::PendingRun || Chosen == TRunOutcome::InterruptedRestored ||
      Chosen == TRunOutcome::NothingDone) {
    return StatusOf(Chosen);  // NothingDone: another run of the database is going on
  }
  if (!AScreen.NextEnabled()) {
    return TExitStatus::PendingRun;
  }
  if (AStop.stop_requested()) {
    return TExitStatus::Stopped;
  }
  AWizard.RunHandler([&] { AWizard.Next_ButtonClick(); });
  AScreen.RunTasksUntil(AWizard, [&] { return !AWizard.UpdateRunning(); });
  return StatusOf(AWizard.RunOutcome());
}

std::string VersionText(const std::string& AProgramName, const package::TUpdatePackage& APackage) {
  std::string Text = AProgramName;
  Text.append(" ").append(DBUPDATE_VERSION).append("\nПакет обновления");
  if (!APackage.FUpdTitle.empty()) {
    Text.append(" \"").append(APackage.FUpdTitle).append("\"");
  }
  Text.append(": с версии ").append(package::FormatVersion(APackage.FFromBDVer));
  Text.append(" до версии ").append(package::FormatVersion(APackage.FToBDVer));
  return Text;
}

// Each candidate for the client library and why it was passed over, one a line, so that whoever
// runs the update can see where the program looked.
void WriteClientLibraryAttempts(const TClientLibraryStart& AStart, TUnattendedOutput& AOutput) {
  for (const std::string& Line : AStart.AttemptLines) {
    AOutput.WriteMessage(Line);
  }
  if (AStart.BitnessAdvice) {
    AOutput.WriteMessage(*AStart.BitnessAdvice);
  }
}

class TConsoleOutput final : public TUnattendedOutput {
public:
  TConsoleOutput(platform::TConsole& AConsole, platform::TLineFile* ALog) : FConsole(AConsole), FLog(ALog) {}
  void WriteLogLine(std::string_view ALine) override {
    FConsole.WriteOutput(ALine);
    if (FLog != nullptr) {
      FLog->WriteLine(ALine);
    }
  }
  void WriteMessage(std::string_view ALine) override { FConsole.WriteError(ALine); }

private:
  platform::TConsole& FConsole;
  platform::TLineFile* FLog;
};

// Which client library the update would use, or where the program looked for one in vain.
void WriteClientLibraryVersion(const std::vector<std::string>& ANames, const std::string& AProgramName,
                               platform::TConsole& AConsole) {
  try {
    const auto Library = db::TIBClientLibrary::Load(ANames);
    const std::string Version = Library->ClientVersionText();
    AConsole.WriteOutput("Клиентская библиотека " + Library->FileName() + (Version.empty() ? "" : ": " + Version));
  } catch (const db::EIBClientLibraryNotFound& Missing) {
    AConsole.WriteOutput(std::string("Клиентская библиотека не найдена"));
    TConsoleOutput Output(AConsole, nullptr);
    TClientLibraryStart Search;
    DescribeClientSearch(Missing, AProgramName, Search);
    WriteClientLibraryAttempts(Search, Output);
  }
}

// The log is appended to: never to the database, its run's record or a backup beside it.
bool IsFileOfTheRun(const std::string& ALogFile, const std::string& ADatabase) {
  const std::string Database = platform::AbsolutePath(ADatabase);
  const platform::TPathParts DatabaseParts = platform::SplitPath(RealFileOf(Database, platform::InspectFile(Database)));
  const std::string Log = platform::AbsolutePath(ALogFile);
  const platform::TFileFacts LogFacts = platform::InspectFile(Log);
  platform::TPathParts LogParts = platform::SplitPath(Log);
  if (LogFacts.Kind != platform::TFileKind::Missing) {
    LogParts = platform::SplitPath(RealFileOf(Log, LogFacts));
  } else if (const platform::TFileFacts Folder = platform::InspectFile(LogParts.Folder);
             Folder.Kind == platform::TFileKind::Directory) {
    // Not there yet: where its folder really is (a real path ends in no separator).
    LogParts.Folder = Folder.RealPath + "/";
  }
  if (!platform::SamePath(LogParts.Folder, DatabaseParts.Folder)) {
    return false;
  }
  const std::string& Name = LogParts.FileName;
  return platform::SamePath(Name, DatabaseParts.FileName) ||
         platform::SamePath(Name, platform::SplitPath(update::RunRecordFile(DatabaseParts.Folder + DatabaseParts.FileName)).FileName) ||
         update::IsBackupFileName(Name);
}

int RunWithConsole(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                   platform::TConsole& AConsole) {
  const std::string Program = ProgramName(AEnvironment.ExecutablePath);
  if (ACommandLine.FLogFile && IsFileOfTheRun(*ACommandLine.FLogFile, ACommandLine.FDatabase)) {
    AConsole.WriteError(Program + ": " + SLogIsRunFile + *ACommandLine.FLogFile);
    AConsole.WriteError(UsageLine(Program));
    return static_cast<int>(TExitStatus::BadCommandLine);
  }
  std::unique_ptr<platform::TLineFile> Log;
  if (ACommandLine.FLogFile) {
    int Error = 0;
    Log = std::make_unique<platform::TLineFile>(*ACommandLine.FLogFile, Error);
    if (!Log->IsOpen()) {
      std::string Line = Program;
      Line.append(": не удалось открыть файл журнала ").append(*ACommandLine.FLogFile);
      Line.append(". Код ошибки ").append(std::to_string(Error));
      AConsole.WriteError(Line);
      return static_cast<int>(TExitStatus::BadCommandLine);
    }
  }
  TConsoleOutput Output(AConsole, Log.get());
  std::stop_source Stop;
  // Before any thread starts: the engine's and the run's threads leave the requests to it.
  const platform::TStopRequests StopRequests([&Stop] { Stop.request_stop(); });
  return static_cast<int>(RunUnattended(ACommandLine, AEnvironment, Output, Stop.get_token()));
}

}  // namespace

std::string ProgramName(const std::string& AExecutablePath) {
  const std::string Name = platform::SplitPath(AExecutablePath).FileName;
  return Name.empty() ? std::string("dbupdate") : Name;
}

TExitStatus RunUnattended(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                          TUnattendedOutput& AOutput, std::stop_token AStop) {
  const TClientLibraryStart Client = StartClientLibrary(
      AEnvironment.ClientLibraryNames, ProgramName(AEnvironment.ExecutablePath), reinterpret_cast<std::uintptr_t>(&RunUnattended));
  if (!Client.Library) {
    AOutput.WriteMessage(OneLine(Client.ErrorText));
    WriteClientLibraryAttempts(Client, AOutput);
    return TExitStatus::CannotStart;
  }
  const std::string Database = platform::AbsolutePath(ACommandLine.FDatabase);
  TUnattendedScreen Screen(ACommandLine, Database.empty() ? ACommandLine.FDatabase : Database, AOutput,
                           AEnvironment.ReadTimeSettings);
  TWizardEnvironment Environment{AEnvironment.Resources, Client.Library, {}, AEnvironment.ExecutablePath};
  Environment.Clock = AEnvironment.Clock;
  Environment.FileOperations = AEnvironment.FileOperations;
  TfrmMain Wizard(Screen, std::move(Environment));
  // Stopped as the user stops the window's run: Cancel, and Yes to leaving.
  const std::stop_callback OnStop(AStop, [&] {
    Screen.RunOnWindowThread([&] {
      if (Wizard.UpdateRunning()) {
        Wizard.RunHandler([&] { Wizard.Cancel_ButtonClick(); });
      }
    });
  });
  const TExitStatus Status = WalkThroughWizard(Wizard, Screen, AStop);
  Wizard.FormDestroy();
  return Status;
}

int RunCommandLine(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment) {
  platform::TakeUserLocale();
  platform::TConsole Console;
  const std::string Program = ProgramName(AEnvironment.ExecutablePath);
  switch (ACommandLine.FKind) {
    case TCommandKind::Help:
      Console.WriteOutput(HelpText(Program));
      return 0;
    case TCommandKind::Version: {
      package::TUpdatePackage Package;
      const bool Usable = package::LoadUpdateInfo(AEnvironment.Resources, Package);
      Console.WriteOutput(Usable ? VersionText(Program, Package) : Program + " " + DBUPDATE_VERSION);
      WriteClientLibraryVersion(AEnvironment.ClientLibraryNames, Program, Console);
      if (!Usable) {
        Console.WriteError(SUnusablePackage);
        return static_cast<int>(TExitStatus::CannotStart);
      }
      return 0;
    }
    case TCommandKind::Unattended:
      return RunWithConsole(ACommandLine, AEnvironment, Console);
    default:
      Console.WriteError(Program + ": " + ACommandLine.FError);
      Console.WriteError(UsageLine(Program));
      return static_cast<int>(TExitStatus::BadCommandLine);
  }
}

}  // namespace app
