#pragma once

// Every text that the update run logs or shows in a box, in one place, each once: a wording is
// changed here and nowhere else. The pieces that run into one another ("Ошибка: В блоке
// обновления " + number + " есть символ " + ...) read as the line they make. Placeholders
// ("%s", "%n", "%state", ...) are filled where the texts are used.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace update::texts {

// AText with every placeholder of AFields ("%s", "%path", ...) replaced by its value.
inline std::string Filled(std::string AText,
                          std::initializer_list<std::pair<std::string_view, std::string>> AFields) {
  for (const auto& [Name, Value] : AFields) {
    for (auto At = AText.find(Name); At != std::string::npos; At = AText.find(Name, At + Value.size())) {
      AText.replace(At, Name.size(), Value);
    }
  }
  return AText;
}

// AFormat with its "%s" filled by AName.
inline std::string WithName(std::string AFormat, const std::string& AName) {
  return Filled(std::move(AFormat), {{"%s", AName}});
}

// Every line that tells of an error begins so; the first one is the error a report names.
inline constexpr std::string_view SErrorLineStart = "Ошибка";

// The run's log.
inline constexpr const char* SRealFile = "Выбранное имя указывает на файл базы данных ";
inline constexpr const char* SBackupCreated = "Резервная копия базы данных успешно создана";
inline constexpr const char* SFileAccessError = "Ошибка при доступе к файлу базы данных. Код ошибки ";
// After SFileAccessError and its code, what the code means, for the common ones: another program
// holds the file, no such file, no right, no room.
inline constexpr const char* SDatabaseHeldByAnother =
    "Файл базы данных открыт другой программой (клиентским приложением, сервером Firebird или "
    "программой резервного копирования): закройте её и повторите обновление";
inline constexpr const char* SNoSuchFile = "Нет такого файла или папки";
inline constexpr const char* SNoAccess = "Нет прав на доступ к файлу или папке";
inline constexpr const char* SNoRoomOnDisk = "На диске нет свободного места или исчерпана квота пользователя";
inline constexpr const char* SConnecting = "Подключение к базе данных ";
inline constexpr const char* SConnectingEnd = "...";
inline constexpr const char* SConnected = "Подготовка к обновлению и проверка базы данных завершена";
inline constexpr const char* SRunningBlock = "Выполнение блока обновления ";
inline constexpr const char* SParseError = "Parse error ";
inline constexpr const char* SExecuteError = "Execute error ";
inline constexpr const char* SInSQLText = " in SQL text ";
inline constexpr const char* SUpdateStopped = "Обновление базы данных прервано пользователем";
inline constexpr const char* SUpdateFailed = "Обновление базы данных завершено с ошибками";
inline constexpr const char* SUpdateDone = "Обновление базы данных завершено";
inline constexpr const char* SRestored = "Файл базы данных восстановлен";
inline constexpr const char* SBackupKept = "Резервная копия базы данных сохранена в файле ";
inline constexpr const char* SBackupDeleted = "Резервная копия базы данных удалена";
inline constexpr const char* SBackupMissing =
    "Ошибка: Резервная копия базы данных %s не найдена, восстановить базу данных из неё невозможно";

// A check: the run's steps on a temporary copy; its first and last lines say so.
inline constexpr const char* SCheckStarted =
    "Проверка пакета обновления: все шаги обновления выполняются на временной копии базы данных, сама база "
    "данных не изменяется";
inline constexpr const char* SCheckCopyCreated = "Временная копия базы данных для проверки создана";
inline constexpr const char* SCheckPassed =
    "Проверка завершена: обновление этой базы данных пройдёт без ошибок; база данных не изменена";
inline constexpr const char* SCheckFailed =
    "Проверка завершена: обновление этой базы данных завершится с ошибками; база данных не изменена";
inline constexpr const char* SCheckNotPossible =
    "Проверка завершена: обновить эту базу данных сейчас нельзя; база данных не изменена";
inline constexpr const char* SCheckStopped = "Проверка прервана; база данных не изменена";
inline constexpr const char* SCheckCopyLeft = "Ошибка: Временная копия базы данных для проверки не удалена: %s";

// Refusals in the log: the database is not touched.
inline constexpr const char* SRunGoingOnRefused =
    "Ошибка: Сейчас эту базу данных обновляет другая запущенная программа обновления";
inline constexpr const char* SPendingRunRefused =
    "Ошибка: Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена в "
    "файле %s";
inline constexpr const char* SReadOnlyDrive = "Ошибка: Файл базы данных не может быть изменен";
inline constexpr const char* SFileNotFound = "Ошибка: Файл базы данных не найден";
inline constexpr const char* SUnknownStructure = "Ошибка: Неизвестная структура базы данных";
inline constexpr const char* SServiceDataError = "Ошибка: Ошибка чтения служебных данных";
// A database with shadows: the engine writes every change to them too, and a restore from the
// backup would put back the database alone. %s: the shadows' files, or where to find them.
inline constexpr const char* SShadowRefused =
    "Ошибка: У базы данных есть теневые копии (shadow): %s. Восстановление из резервной копии не вернуло бы им "
    "прежнее содержимое, поэтому такая база данных не обновляется. Удалите теневые копии (DROP SHADOW), обновите "
    "базу данных и создайте их заново (CREATE SHADOW)";
inline constexpr const char* SShadowFilesQuery =
    "их файлы называет запрос SELECT RDB$FILE_NAME FROM RDB$FILES WHERE RDB$SHADOW_NUMBER > 0";
inline constexpr const char* SUnsupportedVersion = "Ошибка: Неподдерживаемая версия базы данных";
// "Ошибка: В блоке обновления 2 есть символ «ä» (U+00E4), которого нет в кодировке CP1251; ..."
inline constexpr const char* SUnsendableInBlock = "Ошибка: В блоке обновления ";
inline constexpr const char* SUnsendableInFileName = "Ошибка: В имени файла базы данных ";
inline constexpr const char* SUnsendableCharacter = " есть символ ";
inline constexpr const char* SNotInCharset = ", которого нет в кодировке ";
inline constexpr const char* SDatabaseUnchanged = "; база данных не изменена";
// "Ошибка: Сценарий обновления не читается целиком: байт 0xC0 (смещение 34) не является текстом; ..."
inline constexpr const char* SUnreadableScript = "Ошибка: Сценарий обновления не читается целиком: байт ";
inline constexpr const char* SUnreadableAt = " (смещение ";
inline constexpr const char* SNotText = ") не является текстом";

// Refusals of the chosen file, in the log or in a box ("%..." filled by the checks).
// "Ошибка: Выбранное имя указывает не на файл базы данных, а на папку"
inline constexpr const char* SNotAFile = "Ошибка: Выбранное имя указывает не на файл базы данных, а на ";
inline constexpr const char* SDirectoryKind = "папку";
inline constexpr const char* SDeviceKind = "устройство";
inline constexpr const char* SPipeKind = "именованный канал";
inline constexpr const char* SSocketKind = "сокет";
inline constexpr const char* SSpecialFileKind = "особый файл";
inline constexpr const char* SManyNames =
    "Ошибка: У файла базы данных несколько имён (жёстких ссылок: %n); восстановление из резервной копии "
    "разделило бы их. Оставьте у файла одно имя и повторите обновление";
inline constexpr const char* SNotADatabase = "Ошибка: Выбранный файл не является базой данных Firebird";
inline constexpr const char* SSecondaryFile =
    "Ошибка: Выбранный файл - продолжение многофайловой базы данных, а не сама база данных. Соберите базу "
    "данных в один файл (gbak -b, затем gbak -c) и повторите обновление";
inline constexpr const char* SBackupLocked =
    "Ошибка: База данных заблокирована для физического резервного копирования (%state): её изменения "
    "хранятся в разностном файле %delta, которого резервная копия не содержит. Снимите блокировку "
    "(nbackup -N или ALTER DATABASE END BACKUP) и повторите обновление";
inline constexpr const char* SStalled = "состояние stalled";
inline constexpr const char* SMerge = "состояние merge";
inline constexpr const char* SMultiFile =
    "Ошибка: База данных продолжается в других файлах (%files); резервная копия одного файла не сохранит её "
    "целиком. Соберите базу данных в один файл (gbak -b, затем gbak -c) и повторите обновление";
inline constexpr const char* SUnnamedFiles = "их имена не указаны";
inline constexpr const char* SOtherStructure =
    "Ошибка: База данных записана %writer (структура ODS %ods), а загруженная клиентская библиотека "
    "Firebird %engine открывает базы данных со структурой ODS %opens. Переведите базу данных в эту версию "
    "(gbak) или обновите её с клиентской библиотекой своей версии Firebird";
inline constexpr const char* SStructureLeftToProviders =
    "Базу данных со структурой ODS %ods Firebird %engine не открывает, но клиентская библиотека настроена и на "
    "другие провайдеры (%providers): откроют ли они её, покажет подключение после создания резервной копии";
// %writer: "Firebird 3.0", or the release left unknown.
inline constexpr const char* SWriterRelease = "Firebird ";
inline constexpr const char* SUnknownWriter = "неизвестной версией Firebird";
inline constexpr const char* SShutDown =
    "Ошибка: База данных остановлена (shutdown %mode). Верните её в работу командой gfix -online и повторите "
    "обновление";
inline constexpr const char* SNoRoom =
    "Ошибка: В папке базы данных недостаточно места для резервной копии: нужно %need, свободно %free. "
    "Освободите место на диске и повторите обновление";
// Amounts of bytes: "3 МБ", "300 КБ", "21 байт", "22 байта".
inline constexpr const char* SMegabytes = " МБ";
inline constexpr const char* SKilobytes = " КБ";
inline constexpr const char* SBytes = " байт";
inline constexpr const char* SBytesAfterTwoToFour = " байта";
// Rights the user lacks ("%path" the file or folder, "%user" the user, "%owner", "%group",
// "%mode" the path's).
inline constexpr const char* SNoRightToDatabase =
    "Ошибка: У пользователя %user нет права записи в файл базы данных %path (владелец %owner, группа %group, "
    "права %mode); база данных не изменена";
inline constexpr const char* SNoRightToFolder =
    "Ошибка: У пользователя %user нет права создавать файлы в папке базы данных %path (владелец %owner, группа "
    "%group, права %mode), где создаются резервная копия и запись об обновлении; база данных не изменена";
inline constexpr const char* SNoRightToLockFolder =
    "Ошибка: У пользователя %user нет права записи в папку блокировок ядра базы данных %path (владелец %owner, "
    "группа %group, права %mode), без которой ядро не откроет базу данных. Попросите администратора добавить "
    "пользователя в группу %group; если этой папкой не пользуется ни одна программа, её можно удалить; если с "
    "этой базой данных сейчас не работает никакая другая программа, можно указать свою папку в переменной "
    "окружения FIREBIRD_LOCK; база данных не изменена";
// The restore puts back the backup, a file of the user who ran the update ("%path", "%now",
// "%before" filled).
inline constexpr const char* SOwnerChanged =
    "Внимание: Содержимое базы данных восстановлено, но владельцем файла %path теперь стал пользователь %now "
    "(был %before): резервную копию создал он, а передать файл другому пользователю может только "
    "администратор. Верните файл владельцу командой chown %before %path";

// Boxes ("%s": a backup's name or path).
inline constexpr const char* SErrorCaption = "Ошибка";
inline constexpr const char* SDebugModeError = "Debug Mode Error";
inline constexpr const char* SDeleteBackupQuestion = "Удалить резервную копию базы данных?";
inline constexpr const char* SRunGoingOn =
    "Сейчас эту базу данных обновляет другая запущенная программа обновления. Дождитесь окончания её работы";
inline constexpr const char* SInterruptedQuestion =
    "Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных сохранена в файле %s. "
    "Восстановить базу данных из резервной копии?";
inline constexpr const char* SInterruptedRestored = "База данных восстановлена из резервной копии";
inline constexpr const char* SInterruptedBackupMissing =
    "Предыдущее обновление этой базы данных было прервано, но его резервная копия %s не найдена. "
    "Запись о прерванном обновлении удалена";
inline constexpr const char* SDiscardPendingQuestion =
    "Удалить резервную копию базы данных %s? Вернуть базу данных к состоянию до прерванного обновления будет "
    "невозможно.";
inline constexpr const char* SPendingBackupKept =
    "Резервная копия базы данных сохранена в файле %s. Пока база данных не восстановлена из неё или она не "
    "удалена, обновить эту базу данных нельзя.";

}  // namespace update::texts
