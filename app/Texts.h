#pragma once

// Every text of the program's own, in one place, each once: the window's captions and boxes, the
// command line's messages and help, and the last-resort error display; a text that the window
// and the command line both show is the same constant. The update run's texts are in
// update/RunTexts.h. Pieces that run into one another read as the line they make.

#include "update/RunTexts.h"

namespace app::texts {

// What the user types, not reads: the window's switch, which the command line leaves to it.
inline constexpr const char* SDebugSwitch = "-debug";

// The window.
inline constexpr const char* SWindowCaption = "Мастер обновления базы данных";
inline constexpr const char* SDefaultTitle = "Мастер обновления базы данных программы \"Тарвелон\"";
// "... с версии 1.2.3 до версии 1.3.0. Для продолжения ..."
inline constexpr const char* SVersionInfoStart = "Этот мастер поможет Вам обновить свою базу данных с версии ";
inline constexpr const char* SVersionInfoEnd = ". Для продолжения работы мастера нажмите кнопку Далее.";
inline constexpr const char* SSelectDBLabel =
    "Выберите базу данных для обновления. Внимание! Перед началом обновления необходимо убедится в том, что "
    "никакие другие программы не подключены к базе.";
inline constexpr const char* SEllipsisCaption = "…";
inline constexpr const char* SDatabaseFileFilter = "Базы данных (*.fdb)";
inline constexpr const char* SUpdateLogLabel = "Обновление базы данных";
inline constexpr const char* SNextCaption = "Далее >";
inline constexpr const char* SCancelCaption = "Отмена";
inline constexpr const char* SCloseCaption = "Закрыть";
inline constexpr const char* SDebugModeLabel = "Debug Mode";

// The window's boxes; an error box has the run's caption.
inline constexpr const char* SErrorCaption = update::texts::SErrorCaption;
inline constexpr const char* SInternalError = "Внутренняя ошибка программы обновления";
inline constexpr const char* SExitQuestion = "Выйти из программы обновления?";
inline constexpr const char* SExitCaption = "Выход";

// The last-resort display of an error before the window exists:
// "Exception EClass in module dbupdate at 0000000140001000.\r\nMessage.\r\n"
inline constexpr const char* SApplicationErrorCaption = "Application Error";
inline constexpr const char* SExceptionStart = "Exception ";
inline constexpr const char* SInModule = " in module ";
inline constexpr const char* SAtAddress = " at ";

// The command line's errors, each after "program: ".
inline constexpr const char* SNoDatabase = "не указана база данных (--database ФАЙЛ)";
inline constexpr const char* SDatabaseTwice = "база данных указана дважды: ";
inline constexpr const char* SLogTwice = "файл журнала указан дважды: ";
inline constexpr const char* SReportTwice = "файл отчёта указан дважды: ";
inline constexpr const char* SCheckChangesNothing =
    "--check и --restore-interrupted исключают друг друга: проверка ничего не восстанавливает";
inline constexpr const char* SUnknownOption = "неизвестный параметр: ";
inline constexpr const char* SNoOptionValue = "не указано значение параметра ";
inline constexpr const char* SEmptyOptionValue = "пустое значение параметра ";
inline constexpr const char* SBackupAnswersExclusive = "--delete-backup и --keep-backup исключают друг друга";
inline constexpr const char* SLogIsRunFile =
    "журнал нельзя писать в файл базы данных, в запись о её обновлении или в резервную копию: ";
inline constexpr const char* SReportIsRunFile =
    "отчёт нельзя писать в файл базы данных, в запись о её обновлении, в резервную копию или в журнал: ";
// "не удалось записать отчёт report.json. Код ошибки 13"
inline constexpr const char* SReportNotWritten = "не удалось записать отчёт ";
// "не удалось открыть файл журнала update.log. Код ошибки 13"
inline constexpr const char* SLogNotOpened = "не удалось открыть файл журнала ";
inline constexpr const char* SLogErrorCode = ". Код ошибки ";
inline constexpr const char* SNoDisplay =
    "окну мастера обновления нужен дисплей, а он не задан (нет ни DISPLAY, ни WAYLAND_DISPLAY); обновить базу "
    "данных без окна: ";

// The usage line, "Использование: program --database ФАЙЛ [...]", and the help after it. The
// database's option alone also ends the line that says there is no display.
inline constexpr const char* SUsage = "Использование: ";
inline constexpr const char* SDatabaseOptionUsage = " --database ФАЙЛ";
inline constexpr const char* SOtherOptionsUsage =
    " [--check] [--delete-backup | --keep-backup] [--restore-interrupted] [--log ФАЙЛ] [--report ФАЙЛ|-]";
inline constexpr const char* SHelp =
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
    "  --check                проверить пакет обновления на этой базе данных: все шаги обновления\n"
    "                         выполняются на временной копии, сама база данных не изменяется\n"
    "  --log ФАЙЛ             дописывать строки журнала также в конец файла ФАЙЛ\n"
    "  --report ФАЙЛ          записать отчёт о выполнении в формате JSON в файл ФАЙЛ (заменяя его);\n"
    "                         \"-\" - на стандартный вывод, строки журнала тогда - в поток ошибок\n"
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
    "  7  обновление остановлено (Ctrl+C, SIGINT, SIGTERM, SIGHUP); база данных не изменена\n"
    "  8  база данных восстановлена из резервной копии прерванного обновления\n"
    "  9  окно мастера обновления не открыто: нет дисплея; ничего не сделано (без окна\n"
    "     базу данных обновляет --database)\n"
    " 10  --check: обновление этой базы данных завершилось бы с ошибками (блоки и ошибки -\n"
    "     в журнале и в отчёте); база данных не изменена. Успешная проверка - код 0,\n"
    "     остальные коды - как при обновлении\n";

// The update without a window: its answers to the run's questions, and what it prints.
inline constexpr const char* SYes = "Да";
inline constexpr const char* SNo = "Нет";
inline constexpr const char* SUnusablePackage = "Пакет обновления не может быть использован";

// The version: "program 1.4\nПакет обновления "Title": с версии 1.2.3 до версии 1.3.0", and the
// client library's line.
inline constexpr const char* SUpdatePackage = "Пакет обновления";
inline constexpr const char* SFromVersion = "с версии ";
inline constexpr const char* SToVersion = " до версии ";  // in the window's version text too
inline constexpr const char* SClientLibrary = "Клиентская библиотека ";
inline constexpr const char* SClientLibraryNotFound = "Клиентская библиотека не найдена";

}  // namespace app::texts
