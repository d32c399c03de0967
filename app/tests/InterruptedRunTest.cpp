// Choosing a database whose last update never ended: the wizard offers to put its backup back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update/RunFiles.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/HeldFile.h"

namespace app {
namespace {

using testing::FilesIn;
using testing::HoldsBytes;
using testing::ReadBytes;
using testing::UpdateRun;

// The record's name is the database file's name plus a suffix; the second test reaches the same
// name for demo.fdb through update::RunRecordFile.
const std::string SRecord = "client.fdb.update-in-progress";
const std::string SBackup = "kvorn_20261211_93015.tmp";
// The database starts with SHalfUpdated and the backup with SOldContents, so the database's bytes
// afterwards show whether the backup was put back.
const std::string SHalfUpdated = "half updated";
const std::string SOldContents = "old contents";

// The buttons and the default answer are not stored here; the test works them out from Icon and
// Text.
struct TBoxSeen {
  TMessageIcon Icon;
  std::string Text;  // "%f" stands for the folder
};

// An empty Record means no record file is written. Answers are used by the boxes in the order they
// appear. FilesAfter is sorted before it is compared, so a case may list the files in any order.
struct TInterruptedCase {
  const char* Name;
  std::optional<std::string> Record;
  bool BackupThere;
  std::vector<TModalResult> Answers;
  bool HeldByAnother;
  std::vector<TBoxSeen> Boxes;
  std::string DatabaseAfter;
  std::vector<std::string> FilesAfter;
  bool NextEnabled = true;  // a new run of the database may start
};

// Lets gtest name a failing parameter by its Name instead of dumping the struct's bytes.
void PrintTo(const TInterruptedCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// Where "%f" stands, the test puts the folder with a trailing separator, so the box shows the
// backup's full path.
const std::string SQuestion = "Предыдущее обновление этой базы данных было прервано. Резервная копия базы данных "
                              "сохранена в файле %f" + SBackup + ". Восстановить базу данных из резервной копии?";
const std::string SRestored = "База данных восстановлена из резервной копии";
const std::string SRunGoingOn =
    "Сейчас эту базу данных обновляет другая запущенная программа обновления. Дождитесь окончания её работы";
const std::string SDiscardQuestion = "Удалить резервную копию базы данных %f" + SBackup +
                                     "? Вернуть базу данных к состоянию до прерванного обновления будет невозможно.";
const std::string SKept = "Резервная копия базы данных сохранена в файле %f" + SBackup +
                          ". Пока база данных не восстановлена из неё или она не удалена, обновить эту базу данных "
                          "нельзя.";

// Only the two cases whose record FormatRunRecord wrote with the plain backup name, and which end
// with that record and the backup still there, expect Next to be disabled. A foreign or
// outward-pointing record leaves the files in place and Next enabled.
const TInterruptedCase InterruptedCases[] = {
    {"YesPutsTheBackupBack", update::FormatRunRecord(SBackup), true, {TModalResult::Yes}, false,
     {{TMessageIcon::Question, SQuestion}, {TMessageIcon::Information, SRestored}}, SOldContents, {"client.fdb"}},
    // Declined, the backup stays named by its record until the user discards it in so many words.
    {"NoAndKeepingChangesNothingButNoRunCanStart", update::FormatRunRecord(SBackup), true,
     {TModalResult::No, TModalResult::No}, false,
     {{TMessageIcon::Question, SQuestion}, {TMessageIcon::Question, SDiscardQuestion}, {TMessageIcon::Information, SKept}},
     SHalfUpdated, {"client.fdb", SRecord, SBackup}, false},
    {"NoAndDiscardingDeletesTheBackupAndItsRecord", update::FormatRunRecord(SBackup), true,
     {TModalResult::No, TModalResult::Yes}, false,
     {{TMessageIcon::Question, SQuestion},
      {TMessageIcon::Question, SDiscardQuestion},
      {TMessageIcon::Information, "Резервная копия базы данных удалена"}},
     SHalfUpdated, {"client.fdb"}},
    {"RecordOfAVanishedBackupIsRemoved", update::FormatRunRecord(SBackup), false, {TModalResult::Yes}, false,
     {{TMessageIcon::Information, "Предыдущее обновление этой базы данных было прервано, но его резервная копия " +
                                      SBackup + " не найдена. Запись о прерванном обновлении удалена"}},
     SHalfUpdated, {"client.fdb"}},
    // Held by another program, as a run going on holds it: its backup is nobody's to act on.
    {"DatabaseOpenElsewhereIsARunGoingOn", update::FormatRunRecord(SBackup), true, {TModalResult::Yes}, true,
     {{TMessageIcon::Information, SRunGoingOn}}, SHalfUpdated, {"client.fdb", SRecord, SBackup}, false},
    // Files under the record's name that this program did not write are left alone.
    {"ForeignFileUnderTheRecordsName", std::string("notes"), true, {TModalResult::Yes}, false, {}, SHalfUpdated,
     {"client.fdb", SRecord, SBackup}},
    {"RecordNamingAFileElsewhereIsIgnored", update::FormatRunRecord("../" + SBackup), true, {TModalResult::Yes}, false, {},
     SHalfUpdated, {"client.fdb", SRecord, SBackup}},
    {"KeptBackupIsNoInterruptedRun", std::nullopt, true, {TModalResult::Yes}, false, {}, SHalfUpdated,
     {"client.fdb", SBackup}},
};

// FFolder, FScreen, FWizard and StartWizard come from TWizardFixture; each parameter runs against
// its own fixture.
class InterruptedRun : public testing::TWizardFixture, public ::testing::WithParamInterface<TInterruptedCase> {};

TEST_P(InterruptedRun, ChoosingTheDatabaseOffersItsBackup) {
  const TInterruptedCase& Case = GetParam();
  const std::string Database = FFolder.File("client.fdb");
  testsupport::WriteFileBytes(Database, SHalfUpdated);
  if (Case.Record) {
    testsupport::WriteFileBytes(FFolder.File(SRecord), *Case.Record);
  }
  if (Case.BackupThere) {
    testsupport::WriteFileBytes(FFolder.File(SBackup), SOldContents);
  }
  // Keeps the database open the way a running update would. It is released right after the choice,
  // before the database and the folder are read.
  std::optional<testsupport::THeldFile> Holder;
  if (Case.HeldByAnother) {
    Holder.emplace(Database);
  }

  // StartWizard runs first, then the answers are queued: the file dialog returns Database, and
  // each box takes the next entry of BoxAnswers.
  StartWizard();
  FScreen.DialogAnswers = {Database};
  FScreen.BoxAnswers.assign(Case.Answers.begin(), Case.Answers.end());
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  Holder.reset();

  // ASSERT rather than EXPECT, so the loop never indexes past the boxes actually shown.
  ASSERT_EQ(FScreen.Boxes.size(), Case.Boxes.size());
  for (std::size_t Index = 0; Index < Case.Boxes.size(); ++Index) {
    std::string Text = Case.Boxes[Index].Text;
    // Only the first "%f" is replaced, and each expected text holds at most one. For a folder of
    // /tmp/x, `path / ""` gives "/tmp/x/", so "%fkvorn…" becomes "/tmp/x/kvorn…".
    if (const auto Folder = Text.find("%f"); Folder != std::string::npos) {
      Text.replace(Folder, 2, testsupport::Utf8Of(FFolder.Path() / ""));
    }
    EXPECT_EQ(FScreen.Boxes[Index].Text, Text);
    EXPECT_EQ(FScreen.Boxes[Index].Icon, Case.Boxes[Index].Icon);
    EXPECT_EQ(FScreen.Boxes[Index].Owner, TMessageOwner::Application);
    // This compares against the unsubstituted expected text, because SDiscardQuestion still holds
    // "%f".
    EXPECT_EQ(FScreen.Boxes[Index].DefaultNo, Case.Boxes[Index].Text == SDiscardQuestion)
        << "only the question that deletes the old contents defaults to No";
    // A question box must offer Yes and No; every other box offers only Ok.
    EXPECT_EQ(FScreen.Boxes[Index].Buttons,
              Case.Boxes[Index].Icon == TMessageIcon::Question ? TMessageButtons::YesNo : TMessageButtons::Ok);
  }
  EXPECT_EQ(ReadBytes(Database), Case.DatabaseAfter);
  // FilesIn lists names in sorted order, so the expected list is sorted to match.
  auto Expected = Case.FilesAfter;
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(FilesIn(FFolder.Path()), Expected);
  // The chosen path stays selected in every case, including the refused and ignored ones.
  EXPECT_EQ(FWizard->DBFileName(), Database);
  EXPECT_EQ(FScreen.NextEnabled, Case.NextEnabled);
}

// Each instance takes its case's Name, so a failure reports, for example,
// .../YesPutsTheBackupBack.
INSTANTIATE_TEST_SUITE_P(Choices, InterruptedRun, ::testing::ValuesIn(InterruptedCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Declining the restore and pressing Next all the same starts no run that would take the
// record's place; the start after that still offers the old contents.
TEST_F(UpdateRun, DeclinedRestoreStaysOfferedAndNoRunReplacesIt) {
  const std::string Database = testsupport::MakeDemoDatabase(FFolder);
  const std::string OldContents = ReadBytes(Database);
  // The backup gets the database's bytes from before the SQL change, so OldContents and
  // HalfUpdated differ.
  testsupport::WriteFileBytes(FFolder.File(SBackup), OldContents);
  testsupport::WriteFileBytes(update::RunRecordFile(Database), update::FormatRunRecord(SBackup));
  testsupport::ExecuteSql(Database, "UPDATE SYS_VAR SET V_STRING = 'half updated'");
  const std::string HalfUpdated = ReadBytes(Database);

  // These are the same two answers as the NoAndKeeping… case. The run then logs one error line
  // that names the backup's full path.
  RunUpdate(Database, {TModalResult::No, TModalResult::No});
  EXPECT_THAT(Messages(), ::testing::ElementsAre("Ошибка: Предыдущее обновление этой базы данных было прервано. "
                                                 "Резервная копия базы данных сохранена в файле " +
                                                 FFolder.File(SBackup)));
  EXPECT_FALSE(FWizard->UpdateComplete());
  EXPECT_TRUE(HoldsBytes(Database, HalfUpdated));
  // The run leaves the record and the backup just as they were; it writes nothing of its own in
  // their place.
  EXPECT_EQ(FilesIn(FFolder.Path()), (std::vector<std::string>{"demo.fdb", "demo.fdb.update-in-progress", SBackup}));

  StartWizard();
  FScreen.DialogAnswers = {Database};
  // On the next start, the backup from the interrupted run is offered first, and Yes restores it
  // and removes both the backup and its record.
  FScreen.BoxAnswers = {TModalResult::Yes};
  FWizard->Next_ButtonClick();
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  ASSERT_FALSE(FScreen.Boxes.empty());
  EXPECT_THAT(FScreen.Boxes.front().Text, ::testing::HasSubstr(SBackup));
  EXPECT_TRUE(HoldsBytes(Database, OldContents));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"demo.fdb"});
}

// Choosing the database clears away what a run ended at the wrong instant (or a power cut) left
// of its temporary files beside it, and nothing else; not while another program has the
// database open.
TEST_F(UpdateRun, ChoosingTheDatabaseRemovesTheWizardsOwnLeftoversOnly) {
#ifdef _WIN32
  // Leftovers match the wizard's temporary-file pattern for the database and for its backup. Each
  // of the Others misses that pattern by one thing: a suffix one digit longer, another database's
  // name, a differently shaped backup stem, the backup itself, or an unrelated file.
  const std::vector<std::string> Leftovers = {".demo.fdb.update-in-progress.123456.tmp",
                                              ".kvorn_201475_839.tmp.7.tmp"};
  const std::vector<std::string> Others = {".demo.fdb.update-in-progress.1234567.tmp", ".other.fdb.123456.tmp",
                                           ".kvorn_x.tmp.123456.tmp", "kvorn_201475_839.tmp", "notes.txt"};
#else
  // On this platform the suffix has six letters or digits; the near-miss has five.
  const std::vector<std::string> Leftovers = {".demo.fdb.update-in-progress.Ab12Cd", ".kvorn_201475_839.tmp.x9Y8z7"};
  const std::vector<std::string> Others = {".demo.fdb.update-in-progress.Ab12C", ".other.fdb.Ab12Cd",
                                           ".kvorn_x.tmp.Ab12Cd", "kvorn_201475_839.tmp", "notes.txt"};
#endif
  const std::string Database = FFolder.File("demo.fdb");
  testsupport::WriteFileBytes(Database, "a database");
  // Every file gets the same bytes, so only the names decide what is removed.
  for (const auto& Names : {Leftovers, Others}) {
    for (const std::string& Name : Names) {
      testsupport::WriteFileBytes(FFolder.File(Name), "left");
    }
  }
  // No BoxAnswers are queued, because the cleanup must happen without showing any box.
  const auto Choose = [&] {
    StartWizard();
    FScreen.DialogAnswers = {Database};
    FWizard->Next_ButtonClick();
    FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  };
  std::vector<std::string> All = Others;
  All.insert(All.end(), Leftovers.begin(), Leftovers.end());
  All.push_back("demo.fdb");
  std::sort(All.begin(), All.end());
  {
    // The scope releases Engine before the second Choose, so only the first choice sees the
    // database held.
    const testsupport::THeldFile Engine(Database);
    Choose();
    EXPECT_EQ(FilesIn(FFolder.Path()), All) << "nothing goes while another program has the database open";
  }
  Choose();
  // Only the Leftovers are gone; every one of the Others and the database remain.
  std::vector<std::string> Kept = Others;
  Kept.push_back("demo.fdb");
  std::sort(Kept.begin(), Kept.end());
  EXPECT_EQ(FilesIn(FFolder.Path()), Kept);
  EXPECT_TRUE(FScreen.Boxes.empty());
}

}  // namespace
}  // namespace app
