#include "update/DatabaseFileCheck.h"

namespace update {
namespace {

constexpr const char* SNotAFile = "Ошибка: Выбранное имя указывает не на файл базы данных, а на ";
constexpr const char* SManyNames =
    "Ошибка: У файла базы данных несколько имён (жёстких ссылок: %n); восстановление из резервной копии "
    "разделило бы их. Оставьте у файла одно имя и повторите обновление";
constexpr const char* SNotADatabase = "Ошибка: Выбранный файл не является базой данных Firebird";
constexpr const char* SSecondaryFile =
    "Ошибка: Выбранный файл - продолжение многофайловой базы данных, а не сама база данных. Соберите базу "
    "данных в один файл (gbak -b, затем gbak -c) и повторите обновление";
constexpr const char* SBackupLocked =
    "Ошибка: База данных заблокирована для физического резервного копирования (%state): её изменения "
    "хранятся в разностном файле %delta, которого резервная копия не содержит. Снимите блокировку "
    "(nbackup -N или ALTER DATABASE END BACKUP) и повторите обновление";
constexpr const char* SStalled = "состояние stalled";
constexpr const char* SMerge = "состояние merge";
constexpr const char* SMultiFile =
    "Ошибка: База данных продолжается в других файлах (%files); резервная копия одного файла не сохранит её "
    "целиком. Соберите базу данных в один файл (gbak -b, затем gbak -c) и повторите обновление";
constexpr const char* SOtherStructure =
    "Ошибка: База данных записана %writer (структура ODS %ods), а загруженная клиентская библиотека "
    "Firebird %engine открывает базы данных со структурой ODS %opens. Переведите базу данных в эту версию "
    "(gbak) или обновите её с клиентской библиотекой своей версии Firebird";
constexpr const char* SShutDown =
    "Ошибка: База данных остановлена (shutdown %mode). Верните её в работу командой gfix -online и повторите "
    "обновление";
constexpr const char* SNoRoom =
    "Ошибка: В папке базы данных недостаточно места для резервной копии: нужно %need МБ, свободно %free МБ. "
    "Освободите место на диске и повторите обновление";

constexpr std::uint64_t Megabyte = 1024 * 1024;

std::string Filled(std::string AText, std::string_view AName, const std::string& AValue) {
  const auto At = AText.find(AName);
  return At == std::string::npos ? AText : AText.replace(At, AName.size(), AValue);
}

std::string KindName(platform::TFileKind AKind) {
  switch (AKind) {
    case platform::TFileKind::Directory:
      return "папку";
    case platform::TFileKind::Device:
      return "устройство";
    case platform::TFileKind::Pipe:
      return "именованный канал";
    case platform::TFileKind::Socket:
      return "сокет";
    default:
      return "особый файл";
  }
}

std::string OdsText(db::TOdsVersion AOds) { return std::to_string(AOds.Major) + "." + std::to_string(AOds.Minor); }

std::string WriterText(db::TOdsVersion AOds) {
  const std::string Release = db::FirebirdReleaseWriting(AOds);
  return Release.empty() ? std::string("неизвестной версией Firebird") : "Firebird " + Release;
}

std::string ShutdownName(db::TShutdownMode AMode) {
  switch (AMode) {
    case db::TShutdownMode::Multi:
      return "multi";
    case db::TShutdownMode::Single:
      return "single";
    default:
      return "full";
  }
}

std::string JoinedFiles(const std::vector<std::string>& AFiles) {
  std::string Joined;
  for (const std::string& File : AFiles) {
    Joined.append(Joined.empty() ? "" : ", ").append(File);
  }
  return Joined;
}

}  // namespace

std::string RealFileOf(const std::string& AChosen, const platform::TFileFacts& AFacts) {
  return AFacts.RealPath.empty() ? AChosen : AFacts.RealPath;
}

std::optional<db::TDatabaseHeader> ReadDatabaseHeader(const std::string& ADataBaseFile, int& AError) {
  AError = 0;
  const auto Start = platform::ReadFileStart(ADataBaseFile, db::DatabaseHeaderReadSize, AError);
  return Start ? db::ParseDatabaseHeader(*Start) : std::nullopt;
}

std::optional<std::string> RefusalOfFile(const platform::TFileFacts& AFacts) {
  switch (AFacts.Kind) {
    case platform::TFileKind::Missing:
      return std::nullopt;
    case platform::TFileKind::Regular:
      break;
    default:
      return SNotAFile + KindName(AFacts.Kind);
  }
  if (AFacts.LinkCount > 1) {
    return Filled(SManyNames, "%n", std::to_string(AFacts.LinkCount));
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfRestoreOver(const std::optional<db::TDatabaseHeader>& AHeader,
                                                const std::string& ADataBaseFile) {
  if (!AHeader) {
    return std::nullopt;  // whatever stands there now, the backup is the database
  }
  if (AHeader->BackupLock != db::TBackupLockState::None) {
    const std::string Delta = AHeader->DifferenceFile.empty() ? ADataBaseFile + ".delta" : AHeader->DifferenceFile;
    return Filled(Filled(SBackupLocked, "%state", AHeader->BackupLock == db::TBackupLockState::Merge ? SMerge : SStalled),
                  "%delta", Delta);
  }
  if (!AHeader->ContinuationFiles.empty() || AHeader->NextHeaderPage != 0) {
    const std::string Files =
        AHeader->ContinuationFiles.empty() ? std::string("их имена не указаны") : JoinedFiles(AHeader->ContinuationFiles);
    return Filled(SMultiFile, "%files", Files);
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfHeader(const std::optional<db::TDatabaseHeader>& AHeader,
                                           std::optional<int> AEngineMajor, const std::string& ADataBaseFile) {
  if (!AHeader) {
    return std::string(SNotADatabase);
  }
  if (AHeader->FileSequence != 0) {
    return std::string(SSecondaryFile);
  }
  // Only an engine whose structures are known here can be taken at its word.
  const auto Opens = AEngineMajor ? db::OdsWrittenBy(*AEngineMajor) : std::nullopt;
  if (Opens && !db::EngineOpens(*AEngineMajor, AHeader->Ods)) {
    std::string Text = Filled(Filled(SOtherStructure, "%writer", WriterText(AHeader->Ods)), "%ods", OdsText(AHeader->Ods));
    Text = Filled(std::move(Text), "%engine", std::to_string(*AEngineMajor));
    return Filled(std::move(Text), "%opens", OdsText(*Opens));
  }
  if (auto Refusal = RefusalOfRestoreOver(AHeader, ADataBaseFile)) {
    return Refusal;
  }
  if (AHeader->Shutdown != db::TShutdownMode::Online) {
    return Filled(SShutDown, "%mode", ShutdownName(AHeader->Shutdown));
  }
  return std::nullopt;
}

std::string NoRoomRefusal(std::uint64_t ADatabaseSize, std::uint64_t AFreeSpace) {
  const std::uint64_t Needed = (ADatabaseSize + Megabyte - 1) / Megabyte;
  return Filled(Filled(SNoRoom, "%need", std::to_string(Needed)), "%free", std::to_string(AFreeSpace / Megabyte));
}

}  // namespace update
