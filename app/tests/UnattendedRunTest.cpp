// The update without a window, through the wizard's own logic, on real databases: each outcome
// with its exit status, and what the run prints instead of showing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "update/RunFiles.h"
#include "app/cli/UnattendedRun.h"
#include "app/tests/FailingFileOperations.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UnattendedFixture.h"
#include "app/tests/UpdateRunFixture.h"

namespace app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using namespace testing;
using namespace testing::messages;

// The discard question as the run prints it. Without a window, the run appends its own answer, "
// Да" or " Нет", so the output shows how the question was settled.
const std::string SDeleteQuestion = "Удалить резервную копию базы данных?";

TEST_F(Unattended, AGoodRunUpdatesAndDeletesTheBackupOnlyWhenAsked) {
  if (!testsupport::EmbedsUpdate121()) {
    GTEST_SKIP() << testsupport::SAboutUpdate121;
  }
  // Both answers are tried in one test, each on its own fresh database. Resetting FOutput keeps
  // each pass checking only its own lines.
  for (const bool Delete : {false, true}) {
    SCOPED_TRACE(Delete ? "--delete-backup" : "no answer given");
    FOutput = {};
    const std::string Database = testsupport::MakeDemoDatabase(FFolder, Delete ? "deleted.fdb" : "kept.fdb");
    const std::string Before = ReadBytes(Database);
    std::vector<std::string> Arguments{"--database", Database};
    if (Delete) {
      Arguments.emplace_back("--delete-backup");
    }
    EXPECT_EQ(Run(Arguments), TExitStatus::Updated);
    // ICONID is among T_PROJECT's columns only after the packaged update has been applied.
    EXPECT_THAT(ProjectColumns(Database), ::testing::Contains("ICONID"));
    const auto Lines = Messages();
    // The backup note, the connection line and a final line are needed, so that front, [1] and
    // back stay inside the vector.
    ASSERT_GE(Lines.size(), 3U);
    EXPECT_EQ(Lines.front(), SBackupCreated);
    EXPECT_EQ(Lines[1], "Подключение к базе данных " + Database + "...");
    EXPECT_EQ(Lines.back(), Delete ? SBackupDeleted : SUpdateDone);
    // The discard question is the only box. Without --delete-backup it is answered No, not left
    // waiting for a user.
    EXPECT_THAT(FOutput.MessageLines, ElementsAre(SDeleteQuestion + (Delete ? " Да" : " Нет")));
    EXPECT_EQ(std::filesystem::exists(FFolder.File(RunBackupName)), !Delete);
    if (!Delete) {
      // The kept backup must equal the bytes read before the run. It is then removed, because the
      // second pass's backup takes the same fixed name RunBackupName from the fixture's clock.
      EXPECT_TRUE(HoldsBytes(FFolder.File(RunBackupName), Before));
      std::filesystem::remove(FFolder.File(RunBackupName));
    }
  }
}

// One way a run can stop short of a clean update, with the exit status and the files it must leave
// behind.
struct TOutcomeCase {
  const char* Name;
  const char* BendSql;  // run on the demo database first, or none
  bool FailingScript;
  const char* FailingFileOperation;  // its first call fails; none
  TExitStatus Status;
  // Whether RunBackupName still exists in the folder after the run.
  bool BackupLeft;
  std::string LastLine;  // the log's last line starts so
};

// The two SQL cases change the demo database so that its check refuses it. NoBackup fails the
// first copy, so no backup is made. ScriptError runs SFailingScript, after which the database is
// put back and the backup removed. RestoreFails also fails the replace, so the backup stays and
// the status is NotRestored.
const TOutcomeCase OutcomeCases[] = {
    {"OtherVersion", "UPDATE SYS_VAR SET V_INTEGER = 7 WHERE S_PARAM = 'MAJORVERSION'", false, nullptr,
     TExitStatus::NothingDone, true, "Ошибка: Неподдерживаемая версия базы данных"},
    {"NotAClientDatabase", "CREATE TABLE T_EXTRA (ID INTEGER)", false, nullptr, TExitStatus::NothingDone, true,
     "Ошибка: Неизвестная структура базы данных"},
    {"NoBackup", nullptr, false, "CopyFileNoReplace", TExitStatus::NothingDone, false,
     SAccessError + std::to_string(InjectedError)},
    {"ScriptError", nullptr, true, nullptr, TExitStatus::Failed, false, "Файл базы данных восстановлен"},
    {"RestoreFails", nullptr, true, "ReplaceFile", TExitStatus::NotRestored, true,
     "Резервная копия базы данных сохранена в файле "},
};

class UnattendedOutcome : public Unattended, public ::testing::WithParamInterface<TOutcomeCase> {};

TEST_P(UnattendedOutcome, EndsWithItsStatusAndTheDatabaseAsItWasUnlessUpdated) {
  const TOutcomeCase& Case = GetParam();
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  if (Case.BendSql != nullptr) {
    testsupport::ExecuteSql(Database, Case.BendSql);
  }
  const std::string Before = ReadBytes(Database);
  if (Case.FailingFileOperation != nullptr) {
    // Set before Run, so the named call fails on its first use, before it acts.
    FFileOperations = std::make_shared<TFailingFileOperations>(Case.FailingFileOperation, TFailWhen::Before);
  }
  // Failing is always built but used only when FailingScript is set. The static_cast gives both
  // branches of the conditional their common base type.
  const TMemoryResources Failing(EmbeddedDescriptor(), SFailingScript);
  const package::TResourceSource& Package =
      Case.FailingScript ? static_cast<const package::TResourceSource&>(Failing) : package::EmbeddedResources();

  EXPECT_EQ(Run({"--database", Database}, Package), Case.Status);

  const auto Lines = Messages();
  ASSERT_FALSE(Lines.empty());
  EXPECT_TRUE(Lines.back().starts_with(Case.LastLine)) << Lines.back();
  // Only NotRestored leaves the database different from its bytes before the run.
  const bool Restored = Case.Status != TExitStatus::NotRestored;
  EXPECT_EQ(std::filesystem::exists(FFolder.File(RunBackupName)), Case.BackupLeft);
  if (Case.BendSql != nullptr) {
    // The engine has opened the refused database, which touches its header: the backup keeps
    // the bytes from before.
    EXPECT_TRUE(HoldsBytes(FFolder.File(RunBackupName), Before));
  } else {
    // In the cases that do not bend the database, its bytes match those from before exactly when
    // it was restored or never touched.
    EXPECT_EQ(HoldsBytes(Database, Before), Restored);
  }
  // The run record survives only when the restore failed.
  EXPECT_EQ(std::filesystem::exists(update::RunRecordFile(Database)), !Restored) << "the next start offers the backup";
}

// Each instance is named after its case's Name, so failures show which outcome broke.
INSTANTIATE_TEST_SUITE_P(Outcomes, UnattendedOutcome, ::testing::ValuesIn(OutcomeCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The first read is of the run's record, when the database is chosen: whether an interrupted
// run's backup waits cannot be told, and no run starts.
TEST_F(Unattended, ARecordThatCannotBeReadStartsNoRun) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  // Failing the first read of the record stops the run before any backup is made.
  FFileOperations = std::make_shared<TFailingFileOperations>("ReadFileStart", TFailWhen::Before);

  EXPECT_EQ(Run({"--database", Database}), TExitStatus::NothingDone);
  EXPECT_THAT(FOutput.MessageLines, Contains(HasSubstr(SAccessError + std::to_string(InjectedError))));
  EXPECT_TRUE(HoldsBytes(Database, Before));
  // Neither a backup nor a run record has been written.
  EXPECT_THAT(FilesIn(FFolder.Path()), ElementsAre("demo.fdb"));
}

TEST_F(Unattended, AMissingDatabaseOrClientLibraryOrPackageChangesNothing) {
  EXPECT_EQ(Run({"--database", FFolder.File("missing.fdb")}), TExitStatus::NothingDone);
  // The code, then what it means (ENOENT and ERROR_FILE_NOT_FOUND are both 2).
  EXPECT_THAT(FOutput.LogLines, ElementsAre(EndsWith("Ошибка при доступе к файлу базы данных. Код ошибки 2;"),
                                            EndsWith("] Нет такого файла или папки;")));

  FOutput = {};
  // A descriptor with only a section header and an empty script makes the run unable to start. It
  // reports an internal error rather than touching the database.
  const TMemoryResources Unusable("[Update]\r\n", "");
  EXPECT_EQ(Run({"--database", FFolder.File("missing.fdb")}, Unusable), TExitStatus::CannotStart);
  EXPECT_THAT(FOutput.MessageLines, ElementsAre("Внутренняя ошибка программы обновления"));

  FOutput = {};
  // A client library name that cannot be loaded stops the run before anything is logged.
  FClientLibraryNames = {"libno-such-client.so"};
  EXPECT_EQ(Run({"--database", FFolder.File("missing.fdb")}), TExitStatus::CannotStart);
  // The box's text on one line, then where the program looked and why that failed.
  ASSERT_EQ(FOutput.MessageLines.size(), 2U);
  EXPECT_THAT(FOutput.MessageLines.front(), HasSubstr("InterBase library libno-such-client.so not found"));
  EXPECT_EQ(FOutput.MessageLines.back(), "libno-such-client.so: не найдена");
  EXPECT_TRUE(FOutput.LogLines.empty());
}

TEST_F(Unattended, APendingRunIsLeftAloneUnlessItsRestoreIsAsked) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string OldContents = ReadBytes(Database);
  // A backup named for a different moment than RunBackupName, standing for an earlier run that was
  // interrupted.
  const std::string Backup = FFolder.File("kvorn_2014101_101.tmp");
  std::filesystem::copy_file(Database, Backup);
  {
    // The inner scope closes the stream, so the record is complete on disk before Run reads it.
    std::ofstream Record(update::RunRecordFile(Database), std::ios::binary);
    Record << update::FormatRunRecord("kvorn_2014101_101.tmp");
  }
  // Changing the database after copying it makes the two differ, so a restore can be seen in the
  // bytes.
  testsupport::ExecuteSql(Database, "UPDATE SYS_VAR SET V_STRING = 'half' WHERE S_PARAM = 'DBID'");
  const std::string HalfUpdated = ReadBytes(Database);

  // Even with --delete-backup, the pending run comes first. Both of its questions are answered No,
  // and the database, backup and record are all kept.
  EXPECT_EQ(Run({"--database", Database, "--delete-backup"}), TExitStatus::PendingRun);
  EXPECT_TRUE(HoldsBytes(Database, HalfUpdated));
  EXPECT_TRUE(HoldsBytes(Backup, OldContents)) << "never discarded unasked";
  EXPECT_TRUE(std::filesystem::exists(update::RunRecordFile(Database)));
  EXPECT_TRUE(FOutput.LogLines.empty());
  ASSERT_EQ(FOutput.MessageLines.size(), 3U) << "the restore and discard questions, answered No, and the note";
  EXPECT_THAT(FOutput.MessageLines[0], EndsWith("Восстановить базу данных из резервной копии? Нет"));

  FOutput = {};
  // With --restore-interrupted, the database gets the backup's bytes, and the backup and record
  // are removed.
  EXPECT_EQ(Run({"--database", Database, "--restore-interrupted"}), TExitStatus::InterruptedRestored);
  EXPECT_TRUE(HoldsBytes(Database, OldContents));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  EXPECT_THAT(FOutput.MessageLines, ElementsAre(EndsWith("? Да"), "База данных восстановлена из резервной копии"));
}

TEST_F(Unattended, AStopDuringAStatementPutsTheDatabaseBack) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string Before = ReadBytes(Database);
  const TMemoryResources LongPackage(EmbeddedDescriptor(), SChangeBlock + "--block--\r\n" + LongStatementBlock());
  std::stop_source Stop;
  // The hook fires on the log line for update block 1, so the stop lands while that block's long
  // statement is running.
  FOutput.OnLogLine = [&](const std::string& ALine) {
    if (ALine.find("Выполнение блока обновления 1") != std::string::npos) {
      Stop.request_stop();  // from the window's thread, as a signal's watcher would from its own
    }
  };
  // The stopped run restores the database and leaves no backup or record in the folder.
  EXPECT_EQ(Run({"--database", Database}, LongPackage, Stop.get_token()), TExitStatus::Stopped);
  EXPECT_TRUE(HoldsBytes(Database, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
  const auto Lines = Messages();
  EXPECT_THAT(Lines, ::testing::Contains("Обновление базы данных прервано пользователем"));
  EXPECT_EQ(Lines.back(), SRestored);
}

}  // namespace
}  // namespace app
