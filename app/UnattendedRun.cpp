// The update without a window: the update run, called by the command line on the program's
// thread, with a host that prints the log and the messages and answers the questions from the
// options.
#include "app/UnattendedRun.h"

#include <utility>

#include "app/ApplicationErrors.h"
#include "app/ClientLibraryStart.h"
#include "app/Texts.h"
#include "db/IBErrors.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "update/DatabaseFileCheck.h"
#include "update/RunFiles.h"
#include "update/UpdateRun.h"

namespace app {
namespace {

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

using update::TMessageBox;
using update::TMessageButtons;
using update::TModalResult;
using update::TRunOutcome;
using update::TRunQuestion;

// The run's host on the console: the log and the messages printed, each message on one line,
// the questions answered from the options. Once a started run has been asked to stop, nothing more
// is asked or told, as in the window of a user who has asked to leave; the log keeps every line.
class TUnattendedHost final : public update::TUpdateRunHost {
public:
  TUnattendedHost(const TCommandLine& ACommandLine, TUnattendedOutput& AOutput, TLocaleTimeSettings ATimeSettings,
                  std::function<platform::TLocalDateTime()> AClock, std::stop_token AStop)
      : FCommandLine(ACommandLine),
        FOutput(AOutput),
        FTimeSettings(std::move(ATimeSettings)),
        FClock(std::move(AClock)),
        FStop(std::move(AStop)) {}

  // From here on a stop ends the run and silences its messages.
  void StartRun() { FRunStarted = true; }

  void AddLogMessage(const std::string& AMessage) override {
    FOutput.WriteLogLine(FormatLogLine(FClock(), FTimeSettings, AMessage));
  }
  void ShowProgress(std::uint64_t /*ADone*/, std::uint64_t /*ATotal*/) override {}
  void HideProgress() override {}
  TModalResult ShowMessageBox(const TMessageBox& ABox) override;
  void ShowApplicationException(const std::exception& AError) override {
    TMessageBox Box;
    Box.Text = DefaultErrorText(AError.what());
    ShowMessageBox(Box);
  }

private:
  [[nodiscard]] TModalResult Answer(TRunQuestion AQuestion) const {
    switch (AQuestion) {
      case TRunQuestion::DeleteBackup:
        return FCommandLine.FBackupAnswer == TBackupAnswer::Delete ? TModalResult::Yes : TModalResult::No;
      case TRunQuestion::RestoreInterrupted:
        return FCommandLine.FRestoreInterrupted ? TModalResult::Yes : TModalResult::No;
      default:
        return TModalResult::No;  // nothing is done that nobody asked for
    }
  }

  const TCommandLine& FCommandLine;
  TUnattendedOutput& FOutput;
  TLocaleTimeSettings FTimeSettings;
  std::function<platform::TLocalDateTime()> FClock;
  std::stop_token FStop;
  bool FRunStarted = false;
};

TModalResult TUnattendedHost::ShowMessageBox(const TMessageBox& ABox) {
  const bool Unseen = FRunStarted && FStop.stop_requested();
  if (ABox.Buttons == TMessageButtons::Ok) {
    if (!Unseen) {
      FOutput.WriteMessage(OneLine(ABox.Text));
    }
    return TModalResult::Ok;
  }
  if (Unseen) {
    return TModalResult::No;
  }
  const TModalResult Result = Answer(ABox.Question);
  std::string Line = OneLine(ABox.Text);
  Line.append(" ").append(Result == TModalResult::Yes ? texts::SYes : texts::SNo);
  FOutput.WriteMessage(Line);
  return Result;
}

// An exception that escaped a step, told as the window's default error display would.
template <typename TStep>
bool Guarded(TUnattendedOutput& AOutput, TStep AStep) {
  try {
    AStep();
    return true;
  } catch (const std::exception& Error) {
    AOutput.WriteMessage(OneLine(DefaultErrorText(Error.what())));
    return false;
  }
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

// The steps the user makes in the window: the package, the database of the command line chosen,
// and the run.
TExitStatus RunSteps(update::TUpdateRun& ARun, TUnattendedHost& AHost, TUnattendedOutput& AOutput,
                     const std::string& ADatabase, const std::stop_token& AStop) {
  bool Usable = false;
  if (!Guarded(AOutput, [&] { Usable = ARun.LoadUpdateInfo(); }) || !Usable) {
    AOutput.WriteMessage(texts::SInternalError);
    return TExitStatus::CannotStart;
  }
  // The choice goes on after an escaped error, as the window's does.
  (void)Guarded(AOutput, [&] { ARun.SelectDatabase(ADatabase); });
  const TRunOutcome Chosen = ARun.RunOutcome();
  if (Chosen == TRunOutcome::PendingRun || Chosen == TRunOutcome::InterruptedRestored ||
      Chosen == TRunOutcome::NothingDone) {
    return StatusOf(Chosen);  // NothingDone: another run of the database is going on
  }
  if (!ARun.RunMayStart()) {
    return TExitStatus::PendingRun;
  }
  if (AStop.stop_requested()) {
    return TExitStatus::Stopped;
  }
  AHost.StartRun();
  if (!Guarded(AOutput, [&] { (void)ARun.DataBaseUpdate(AStop); })) {
    return TExitStatus::NotRestored;  // where the run stopped, nobody knows
  }
  return StatusOf(ARun.RunOutcome());
}

std::string VersionText(const std::string& AProgramName, const package::TUpdatePackage& APackage) {
  std::string Text = AProgramName;
  Text.append(" ").append(DBUPDATE_VERSION).append("\n").append(texts::SUpdatePackage);
  if (!APackage.FUpdTitle.empty()) {
    Text.append(" \"").append(APackage.FUpdTitle).append("\"");
  }
  Text.append(": ").append(texts::SFromVersion).append(package::FormatVersion(APackage.FFromBDVer));
  Text.append(texts::SToVersion).append(package::FormatVersion(APackage.FToBDVer));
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
    AConsole.WriteOutput(texts::SClientLibrary + Library->FileName() + (Version.empty() ? "" : ": " + Version));
  } catch (const db::EIBClientLibraryNotFound& Missing) {
    AConsole.WriteOutput(std::string(texts::SClientLibraryNotFound));
    TConsoleOutput Output(AConsole, nullptr);
    TClientLibraryStart Search;
    DescribeClientSearch(Missing, AProgramName, Search);
    WriteClientLibraryAttempts(Search, Output);
  }
}

// The log is appended to: never to the database, its run's record or a backup beside it.
bool IsFileOfTheRun(const std::string& ALogFile, const std::string& ADatabase) {
  const std::string Database = platform::AbsolutePath(ADatabase);
  const platform::TPathParts DatabaseParts = platform::SplitPath(update::RealFileOf(Database, platform::InspectFile(Database)));
  const std::string Log = platform::AbsolutePath(ALogFile);
  const platform::TFileFacts LogFacts = platform::InspectFile(Log);
  platform::TPathParts LogParts = platform::SplitPath(Log);
  if (LogFacts.Kind != platform::TFileKind::Missing) {
    LogParts = platform::SplitPath(update::RealFileOf(Log, LogFacts));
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
    AConsole.WriteError(Program + ": " + texts::SLogIsRunFile + *ACommandLine.FLogFile);
    AConsole.WriteError(UsageLine(Program));
    return static_cast<int>(TExitStatus::BadCommandLine);
  }
  std::unique_ptr<platform::TLineFile> Log;
  if (ACommandLine.FLogFile) {
    int Error = 0;
    Log = std::make_unique<platform::TLineFile>(*ACommandLine.FLogFile, Error);
    if (!Log->IsOpen()) {
      std::string Line = Program;
      Line.append(": ").append(texts::SLogNotOpened).append(*ACommandLine.FLogFile);
      Line.append(texts::SLogErrorCode).append(std::to_string(Error));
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
  TUnattendedHost Host(ACommandLine, AOutput, AEnvironment.ReadTimeSettings(), AEnvironment.Clock, AStop);
  update::TUpdateRun Run(Host, {AEnvironment.Resources, Client.Library, AEnvironment.Clock, AEnvironment.FileOperations});
  return RunSteps(Run, Host, AOutput, Database.empty() ? ACommandLine.FDatabase : Database, AStop);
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
        Console.WriteError(texts::SUnusablePackage);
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
