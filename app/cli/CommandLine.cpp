/*
 * Turns the program's arguments into a TCommandLine: ParseCommandLine first decides whether the
 * line is the wizard's, and only otherwise hands it to TParser. TParser takes the arguments one by
 * one into the TCommandLine it builds and stops at the first one it refuses, whose error replaces
 * everything read so far. After the loop, help outranks version, either outranks the other checks,
 * and a line with neither must name a database.
 */
#include "app/cli/CommandLine.h"

#include <string_view>

#include "app/Texts.h"
#include "platform/CaseFold.h"

namespace app {
namespace {

bool IsOurOption(std::string_view AArgument) { return AArgument.starts_with("--") || AArgument == "/?"; }

// True when AArgument is "--ANAME" or "--ANAME=value"; the value, if any, goes to AInlineValue.
bool MatchesOption(std::string_view AArgument, std::string_view AName, std::optional<std::string>& AInlineValue) {
  // substr clamps at the end, so a shorter argument such as "--lo" just fails to compare;
  // "--logfile" passes here and is turned down by the '=' test below.
  if (!AArgument.starts_with("--") || AArgument.substr(2, AName.size()) != AName) {
    return false;
  }
  const std::string_view Rest = AArgument.substr(2 + AName.size());
  // "--log" alone resets the value so TakeValue takes the next argument; "--log=" gives an empty
  // value, which TakeValue refuses.
  if (Rest.empty()) {
    AInlineValue.reset();
    return true;
  }
  if (Rest.front() != '=') {
    return false;
  }
  AInlineValue = std::string(Rest.substr(1));
  return true;
}

TCommandLine Refused(std::string AError) {
  TCommandLine Line;
  Line.FKind = TCommandKind::Error;
  Line.FError = std::move(AError);
  return Line;
}

class TParser {
public:
  explicit TParser(const std::vector<std::string>& AArguments) : FArguments(AArguments) {}

  TCommandLine Parse() {
    // The loop stops at the first error, and an error beats --help: "--help --bogus" is refused.
    for (FIndex = 0; FIndex < FArguments.size() && FLine.FKind != TCommandKind::Error; ++FIndex) {
      TakeArgument(FArguments[FIndex]);
    }
    if (FLine.FKind == TCommandKind::Error) {
      return FLine;
    }
    if (FHelp) {
      FLine.FKind = TCommandKind::Help;
    } else if (FVersion) {
      FLine.FKind = TCommandKind::Version;
    } else if (FLine.FDatabase.empty()) {
      return Refused(texts::SNoDatabase);
    } else if (FLine.FCheck && FLine.FRestoreInterrupted) {
      return Refused(texts::SCheckChangesNothing);
    } else {
      FLine.FKind = TCommandKind::Unattended;
    }
    return FLine;
  }

private:
  void TakeArgument(const std::string& AArgument) {
    std::optional<std::string> Value;
    if (AArgument == "--help" || AArgument == "/?") {
      FHelp = true;
    } else if (AArgument == "--version") {
      FVersion = true;
    } else if (MatchesOption(AArgument, "database", Value)) {
      // An empty database means none given yet; TakeValue never stores an empty one, so this test
      // cannot miss a first value. A second one is refused before its value is read.
      if (!FLine.FDatabase.empty()) {
        Fail(texts::SDatabaseTwice + AArgument);
      } else if (TakeValue(AArgument, Value)) {
        FLine.FDatabase = *Value;
      }
    } else if (MatchesOption(AArgument, "log", Value)) {
      if (FLine.FLogFile) {
        Fail(texts::SLogTwice + AArgument);
      } else if (TakeValue(AArgument, Value)) {
        FLine.FLogFile = *Value;
      }
    } else if (MatchesOption(AArgument, "report", Value)) {
      if (FLine.FReportFile) {
        Fail(texts::SReportTwice + AArgument);
      } else if (TakeValue(AArgument, Value)) {
        FLine.FReportFile = *Value;
      }
    } else if (AArgument == "--check") {
      FLine.FCheck = true;
    } else if (AArgument == "--delete-backup" || AArgument == "--keep-backup") {
      TakeBackupAnswer(AArgument == "--delete-backup" ? TBackupAnswer::Delete : TBackupAnswer::Keep);
    } else if (AArgument == "--restore-interrupted") {
      FLine.FRestoreInterrupted = true;
    } else {
      Fail(texts::SUnknownOption + AArgument);
    }
  }

  // An option's value: after "=", else the next argument.
  bool TakeValue(const std::string& AOption, std::optional<std::string>& AValue) {
    if (!AValue) {
      if (FIndex + 1 >= FArguments.size()) {
        Fail(texts::SNoOptionValue + AOption);
        return false;
      }
      // Advancing FIndex makes the loop skip the value: ["--log", "x.txt"] leaves FIndex at 1 and
      // the loop moves on to 2. A next argument that starts with "--" is taken as the value too.
      AValue = FArguments[++FIndex];
    }
    if (AValue->empty()) {
      Fail(texts::SEmptyOptionValue + AOption);
      return false;
    }
    return true;
  }

  void TakeBackupAnswer(TBackupAnswer AAnswer) {
    // Repeating the same answer is allowed; only "--delete-backup" together with "--keep-backup"
    // is refused.
    if (FBackupAnswerGiven && FLine.FBackupAnswer != AAnswer) {
      Fail(texts::SBackupAnswersExclusive);
      return;
    }
    FBackupAnswerGiven = true;
    FLine.FBackupAnswer = AAnswer;
  }

  // Replaces the whole line, dropping what was parsed; the FKind test in Parse's loop then ends
  // it.
  void Fail(std::string AError) { FLine = Refused(std::move(AError)); }

  // A reference, so the parser must not outlive the vector; ParseCommandLine uses it at once.
  const std::vector<std::string>& FArguments;
  std::size_t FIndex = 0;
  TCommandLine FLine;
  bool FHelp = false;
  bool FVersion = false;
  bool FBackupAnswerGiven = false;
};

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments) {
  // The window reads its switch in any letter case: so must the choice of who reads the line.
  if (AArguments.empty() || platform::SameTextIgnoringCase(AArguments.front(), texts::SDebugSwitch)) {
    // The default TCommandLine is of kind Wizard.
    return {};
  }
  bool AnyOption = false;
  // One option anywhere hands the whole line to the parser, which refuses what it does not know:
  // ["a.fdb", "--check"] fails on "a.fdb".
  for (const std::string& Argument : AArguments) {
    AnyOption = AnyOption || IsOurOption(Argument);
  }
  if (!AnyOption) {
    return {};
  }
  return TParser(AArguments).Parse();
}

std::string UsageLine(const std::string& AProgramName) {
  std::string Line = texts::SUsage;
  // Appended in order: usage prefix, program name, the database option's usage, then the other
  // options'.
  Line.append(AProgramName).append(texts::SDatabaseOptionUsage).append(texts::SOtherOptionsUsage);
  return Line;
}

std::string HelpText(const std::string& AProgramName) {
  std::string Text = UsageLine(AProgramName);
  Text.append(texts::SHelp);
  return Text;
}

}  // namespace app
