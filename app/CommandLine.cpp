/*
 * Decides whether the arguments are for the console run and parses them into a TCommandLine.
 * ParseCommandLine returns a default line when the first argument is the window's switch or no
 * argument looks like one of ours. Otherwise TParser takes the arguments in order: each one sets a
 * field of FLine, or Fail replaces FLine with an error and the walk stops. Afterwards help wins
 * over version, and version wins over the required database.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "platform/CaseFold.h"

namespace app {
namespace {

constexpr std::string_view DebugSwitch = "-debug";

// Any "--" argument counts, even an unknown one, so "--foo" ends in an error rather than the
// window; "-x" alone does not count.
bool IsOurOption(std::string_view AArgument) { return AArgument.starts_with("--") || AArgument == "/?"; }

// True when AArgument is "--ANAME" or "--ANAME=value"; the value, if any, goes to AInlineValue.
bool MatchesOption(std::string_view AArgument, std::string_view AName, std::optional<std::string>& AInlineValue) {
  // Only the name part after "--" is compared. "--databasex" passes here, but its rest "x" lacks
  // '=' and is refused below.
  if (!AArgument.starts_with("--") || AArgument.substr(2, AName.size()) != AName) {
    return false;
  }
  const std::string_view Rest = AArgument.substr(2 + AName.size());
  if (Rest.empty()) {
    // No inline value, so TakeValue reads the next argument instead.
    AInlineValue.reset();
    return true;
  }
  if (Rest.front() != '=') {
    return false;
  }
  // "--log=" yields an empty value here, which TakeValue then refuses.
  AInlineValue = std::string(Rest.substr(1));
  return true;
}

// A fresh line, so fields gathered before the error are dropped.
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
    // FIndex is a member so TakeValue can advance it past a separate value; the loop's increment
    // then skips that value.
    for (FIndex = 0; FIndex < FArguments.size() && FLine.FKind != TCommandKind::Error; ++FIndex) {
      TakeArgument(FArguments[FIndex]);
    }
    if (FLine.FKind == TCommandKind::Error) {
      return FLine;
    }
    // Reached only without an error, so "--help --bogus" is still refused; help and version need
    // no database whatever their order.
    if (FHelp) {
      FLine.FKind = TCommandKind::Help;
    } else if (FVersion) {
      FLine.FKind = TCommandKind::Version;
    } else if (FLine.FDatabase.empty()) {
      return Refused("не указана база данных (--database ФАЙЛ)");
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
      // A second database is refused even with the same value.
      if (!FLine.FDatabase.empty()) {
        Fail("база данных указана дважды: " + AArgument);
      } else if (TakeValue(AArgument, Value)) {
        FLine.FDatabase = *Value;
      }
    } else if (MatchesOption(AArgument, "log", Value)) {
      if (FLine.FLogFile) {
        Fail("файл журнала указан дважды: " + AArgument);
      } else if (TakeValue(AArgument, Value)) {
        FLine.FLogFile = *Value;
      }
    } else if (AArgument == "--delete-backup" || AArgument == "--keep-backup") {
      TakeBackupAnswer(AArgument == "--delete-backup" ? TBackupAnswer::Delete : TBackupAnswer::Keep);
    } else if (AArgument == "--restore-interrupted") {
      FLine.FRestoreInterrupted = true;
    } else {
      Fail("неизвестный параметр: " + AArgument);
    }
  }

  // An option's value: after "=", else the next argument.
  bool TakeValue(const std::string& AOption, std::optional<std::string>& AValue) {
    // "--log" "x.log" consumes "x.log"; "--log" as the last argument fails. The next argument is
    // taken as given, so "--database --help" names a database "--help".
    if (!AValue) {
      if (FIndex + 1 >= FArguments.size()) {
        Fail("не указано значение параметра " + AOption);
        return false;
      }
      AValue = FArguments[++FIndex];
    }
    if (AValue->empty()) {
      Fail("пустое значение параметра " + AOption);
      return false;
    }
    return true;
  }

  void TakeBackupAnswer(TBackupAnswer AAnswer) {
    // Repeating the same answer is accepted; only opposite answers conflict.
    if (FBackupAnswerGiven && FLine.FBackupAnswer != AAnswer) {
      Fail("--delete-backup и --keep-backup исключают друг друга");
      return;
    }
    FBackupAnswerGiven = true;
    FLine.FBackupAnswer = AAnswer;
  }

  void Fail(std::string AError) { FLine = Refused(std::move(AError)); }

  // A reference to the caller's vector; ParseCommandLine's temporary parser ends before it does.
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
  if (AArguments.empty() || platform::SameTextIgnoringCase(AArguments.front(), DebugSwitch)) {
    return {};
  }
  bool AnyOption = false;
  for (const std::string& Argument : AArguments) {
    AnyOption = AnyOption || IsOurOption(Argument);
  }
  if (!AnyOption) {
    return {};
  }
  return TParser(AArguments).Parse();
}

std::string UsageLine(const std::string& AProgramName) {
  std::string Line = "Использование: ";
  Line.append(AProgramName)
      .append(" --database ФАЙЛ [--delete-backup | --keep-backup] [--restore-interrupted] [--log ФАЙЛ]");
  return Line;
}

// The help begins with the usage line, then the options and exit codes.
std::string HelpText(const std::string& AProgramName) {
  std::string Text = UsageLine(AProgramName);
  Text.append(
      "\n"
      "\n"
      "Обновляет базу данных ФАЙЛ без окна и без вопросов: те же проверки, резервная копия,\n"
      "блоки обновления и восстановление из резервной копии, что и в мастере обновления.\n"
      "Строки журнала выводятся на стандартный вывод, сообщения - в стандартный поток ошибок.\n"
      "Без параметров запускается мастер обновления.\n"
      "\n"
      "  --database ФАЙЛ        обновить базу данных ФАЙЛ\n"
      "  --keep-backup          сохранить резервную копию после обновления (так и без параметра)\n"
      "  --delete-backup        удалить резервную копию после успешного обновления\n"
      "  --restore-interrupted  если предыдущее обновление этой базы данных было прервано,\n"
      "                         восстановить базу данных из его резервной копии и завершить работу\n"
      "  --log ФАЙЛ             дописывать строки журнала также в конец файла ФАЙЛ\n"
      "  --help, /?             показать эту справку\n"
      "  --version              показать версию программы и пакета обновления\n"
      "\n"
      "Коды завершения:\n"
      "  0  база данных обновлена\n"
      "  1  клиентская библиотека или пакет обновления не могут быть использованы\n"
      "  2  ошибка в командной строке\n"
      "  3  база данных не принята или её резервная копия не создана; база данных не изменена\n"
      "  4  обновление завершено с ошибками; база данных восстановлена из резервной копии\n"
      "  5  обновление завершено с ошибками, и восстановить базу данных не удалось; имя файла\n"
      "     резервной копии - в последней строке журнала\n"
      "  6  предыдущее обновление этой базы данных было прервано; база данных не изменена\n"
      "     (см. --restore-interrupted)\n"
      "  7  обновление остановлено (Ctrl+C, SIGINT, SIGTERM); база данных не изменена\n"
      "  8  база данных восстановлена из резервной копии прерванного обновления\n"
      "  9  окно мастера обновления не открыто: нет дисплея; ничего не сделано (без окна\n"
      "     базу данных обновляет --database)\n");
  return Text;
}

}  // namespace app
