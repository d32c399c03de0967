// The update without a window: the update run, called by the command line on the program's
// thread, with a host that prints the log and the messages and answers the questions from the
// options.
#include "app/cli/UnattendedRun.h"

#include <utility>

#include "app/ApplicationErrors.h"
#include "app/ClientLibraryStart.h"
#include "app/cli/RunReport.h"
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

TExitStatus StatusOf(TRunOutcome AOutcome, bool ACheck = false) {
  switch (AOutcome) {
    case TRunOutcome::Updated:
      return TExitStatus::Updated;
    case TRunOutcome::NothingDone:
      return TExitStatus::NothingDone;
    case TRunOutcome::Failed:
      return ACheck ? TExitStatus::CheckFailed : TExitStatus::Failed;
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
// and the run (a check, when asked for). AFacts learns the run's report, and whether an
// interrupted run was put right instead.
TExitStatus RunSteps(update::TUpdateRun& ARun, TUnattendedHost& AHost, TUnattendedOutput& AOutput,
                     const TCommandLine& ACommandLine, const std::string& ADatabase, const std::stop_token& AStop,
                     TReportFacts& AFacts) {
  bool Usable = false;
  if (!Guarded(AOutput, [&] { Usable = ARun.LoadUpdateInfo(); }) || !Usable) {
    AOutput.WriteMessage(texts::SInternalError);
    AFacts.StartError = texts::SInternalError;
    return TExitStatus::CannotStart;
  }
  ARun.SetCheckMode(ACommandLine.FCheck);
  // The choice goes on after an escaped error, as the window's does.
  (void)Guarded(AOutput, [&] { ARun.SelectDatabase(ADatabase); });
  const TRunOutcome Chosen = ARun.RunOutcome();
  if (ACommandLine.FRestoreInterrupted &&
      (Chosen == TRunOutcome::PendingRun || Chosen == TRunOutcome::InterruptedRestored)) {
    AFacts.Mode = TReportMode::RestoreInterrupted;
  }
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
  const bool Ended = Guarded(AOutput, [&] { (void)ARun.DataBaseUpdate(AStop); });
  AFacts.Run = ARun.Report();
  if (!Ended) {
    return TExitStatus::NotRestored;  // where the run stopped, nobody knows
  }
  return StatusOf(ARun.RunOutcome(), ACommandLine.FCheck);
}

// Passes everything on, and keeps the log's lines for the report.
class TRecordingOutput final : public TUnattendedOutput {
public:
  TRecordingOutput(TUnattendedOutput& AOutput, std::vector<std::string>& ALines) : FOutput(AOutput), FLines(ALines) {}
  void WriteLogLine(std::string_view ALine) override {
    FLines.emplace_back(ALine);
    FOutput.WriteLogLine(ALine);
  }
  void WriteMessage(std::string_view ALine) override { FOutput.WriteMessage(ALine); }

private:
  TUnattendedOutput& FOutput;
  std::vector<std::string>& FLines;
};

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

// The log's lines on the standard output, or on the standard error when the output is the
// report's; the messages on the standard error.
class TConsoleOutput final : public TUnattendedOutput {
public:
  TConsoleOutput(platform::TConsole& AConsole, platform::TLineFile* ALog, bool AOutputIsReports = false)
      : FConsole(AConsole), FLog(ALog), FOutputIsReports(AOutputIsReports) {}
  void WriteLogLine(std::string_view ALine) override {
    if (FOutputIsReports) {
      FConsole.WriteError(ALine);
    } else {
      FConsole.WriteOutput(ALine);
    }
    if (FLog != nullptr) {
      FLog->WriteLine(ALine);
    }
  }
  void WriteMessage(std::string_view ALine) override { FConsole.WriteError(ALine); }

private:
  platform::TConsole& FConsole;
  platform::TLineFile* FLog;
  bool FOutputIsReports;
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

TExitStatus RunWithClientLibrary(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                                 TUnattendedOutput& AOutput, const std::stop_token& AStop, TReportFacts& AFacts) {
  const TClientLibraryStart Client = StartClientLibrary(
      AEnvironment.ClientLibraryNames, ProgramName(AEnvironment.ExecutablePath), reinterpret_cast<std::uintptr_t>(&RunUnattended));
  if (!Client.Library) {
    AFacts.StartError = OneLine(Client.ErrorText);
    AOutput.WriteMessage(AFacts.StartError);
    WriteClientLibraryAttempts(Client, AOutput);
    return TExitStatus::CannotStart;
  }
  AFacts.ClientLibraryFile = Client.Library->FileName();
  AFacts.ClientLibraryVersion = Client.Library->ClientVersionText();
  const std::string Database = platform::AbsolutePath(ACommandLine.FDatabase);
  TUnattendedHost Host(ACommandLine, AOutput, AEnvironment.ReadTimeSettings(), AEnvironment.Clock, AStop);
  update::TUpdateRun Run(Host, {AEnvironment.Resources, Client.Library, AEnvironment.Clock, AEnvironment.FileOperations});
  return RunSteps(Run, Host, AOutput, ACommandLine, Database.empty() ? ACommandLine.FDatabase : Database, AStop, AFacts);
}

// Where AFile really is: its folder's real path and its name, also for a file not there yet.
platform::TPathParts RealPlaceOf(const std::string& AFile) {
  const std::string Path = platform::AbsolutePath(AFile);
  const platform::TFileFacts Facts = platform::InspectFile(Path);
  platform::TPathParts Parts = platform::SplitPath(Path);
  if (Facts.Kind != platform::TFileKind::Missing) {
    Parts = platform::SplitPath(update::RealFileOf(Path, Facts));
  } else if (const platform::TFileFacts Folder = platform::InspectFile(Parts.Folder);
             Folder.Kind == platform::TFileKind::Directory) {
    // Not there yet: where its folder really is (a real path ends in no separator).
    Parts.Folder = Folder.RealPath + "/";
  }
  return Parts;
}

// The log is appended to, the report replaced: never the database, its run's record, a backup
// or a check's copy beside it, or a temporary file of theirs.
bool IsFileOfTheRun(const std::string& AFile, const std::string& ADatabase) {
  const std::string Database = platform::AbsolutePath(ADatabase);
  const platform::TPathParts DatabaseParts = platform::SplitPath(update::RealFileOf(Database, platform::InspectFile(Database)));
  const platform::TPathParts FileParts = RealPlaceOf(AFile);
  if (!platform::SamePath(FileParts.Folder, DatabaseParts.Folder)) {
    return false;
  }
  const std::string& Name = FileParts.FileName;
  const std::string RecordName = platform::SplitPath(update::RunRecordFile(DatabaseParts.Folder + DatabaseParts.FileName)).FileName;
  return platform::SamePath(Name, DatabaseParts.FileName) || platform::SamePath(Name, RecordName) ||
         update::IsBackupFileName(Name) || update::IsRunTemporaryFile(Name, RecordName);
}

bool IsSameFile(const std::string& AFile, const std::string& AOther) {
  const platform::TPathParts One = RealPlaceOf(AFile);
  const platform::TPathParts Other = RealPlaceOf(AOther);
  return platform::SamePath(One.Folder, Other.Folder) && platform::SamePath(One.FileName, Other.FileName);
}

// A report file that would replace a file of the run or the log: the command line's error, or
// none.
std::optional<std::string> ReportFileRefusal(const TCommandLine& ACommandLine) {
  const auto& Report = ACommandLine.FReportFile;
  if (!Report || *Report == SStandardOutputName) {
    return std::nullopt;
  }
  if (IsFileOfTheRun(*Report, ACommandLine.FDatabase) ||
      (ACommandLine.FLogFile && IsSameFile(*Report, *ACommandLine.FLogFile))) {
    return texts::SReportIsRunFile + *Report;
  }
  return std::nullopt;
}

// The report, in one piece: on the standard output, or in place of its file once it is all on
// disk. A report that cannot be written is told; the run's status stands.
void WriteReport(const TCommandLine& ACommandLine, const TReportFacts& AFacts, const std::string& AProgram,
                 platform::TFileOperations& AFiles, platform::TConsole& AConsole) {
  std::string Text = ReportText(AFacts);
  if (*ACommandLine.FReportFile == SStandardOutputName) {
    Text.pop_back();  // the console ends the line
    AConsole.WriteOutput(Text);
    return;
  }
  const platform::TFileResult Written = AFiles.WriteFileReplacing(platform::AbsolutePath(*ACommandLine.FReportFile), Text);
  if (!Written.Done) {
    AConsole.WriteError(AProgram + ": " + texts::SReportNotWritten + *ACommandLine.FReportFile + texts::SLogErrorCode +
                        std::to_string(Written.Error));
  }
}

int RunWithConsole(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                   platform::TConsole& AConsole) {
  const std::string Program = ProgramName(AEnvironment.ExecutablePath);
  if (ACommandLine.FLogFile && IsFileOfTheRun(*ACommandLine.FLogFile, ACommandLine.FDatabase)) {
    AConsole.WriteError(Program + ": " + texts::SLogIsRunFile + *ACommandLine.FLogFile);
    AConsole.WriteError(UsageLine(Program));
    return static_cast<int>(TExitStatus::BadCommandLine);
  }
  if (const auto Refusal = ReportFileRefusal(ACommandLine)) {
    AConsole.WriteError(Program + ": " + *Refusal);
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
  const bool Reported = ACommandLine.FReportFile.has_value();
  TConsoleOutput Output(AConsole, Log.get(), Reported && *ACommandLine.FReportFile == SStandardOutputName);
  std::stop_source Stop;
  // Before any thread starts: the engine's and the run's threads leave the requests to it.
  const platform::TStopRequests StopRequests([&Stop] { Stop.request_stop(); });
  TReportFacts Facts;
  const TExitStatus Status = RunUnattended(ACommandLine, AEnvironment, Output, Stop.get_token(), Reported ? &Facts : nullptr);
  if (Reported) {
    WriteReport(ACommandLine, Facts, Program, *AEnvironment.FileOperations, AConsole);
  }
  return static_cast<int>(Status);
}

}  // namespace

TExitStatus RunUnattended(const TCommandLine& ACommandLine, const TUnattendedEnvironment& AEnvironment,
                          TUnattendedOutput& AOutput, std::stop_token AStop, TReportFacts* AFacts) {
  TReportFacts Unreported;
  TReportFacts& Facts = AFacts != nullptr ? *AFacts : Unreported;
  Facts.Started = std::chrono::system_clock::now();
  Facts.Mode = ACommandLine.FCheck ? TReportMode::Check : TReportMode::Update;
  Facts.DatabaseName = ACommandLine.FDatabase;
  if (AFacts != nullptr) {
    Facts.Package = DescribePackage(AEnvironment.Resources);
  }
  TRecordingOutput Output(AOutput, Facts.LogLines);
  Facts.Status = RunWithClientLibrary(ACommandLine, AEnvironment, Output, AStop, Facts);
  Facts.Ended = std::chrono::system_clock::now();
  return Facts.Status;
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
