// What the chosen file is, found out before anything is made beside it: a file whose backup would
// not hold the whole database, or that is no database file at all, is refused with a line that
// says why; a database reached through a link is backed up and put back in its own folder.
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/RunRecord.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/tests/UpdateRunFixture.h"
#include "testsupport/ForwardingFileOperations.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace testing;
using namespace testing::messages;

const std::string SRealFile = "Выбранное имя указывает на файл базы данных ";
const std::string SStopped = "Обновление базы данных прервано пользователем";

// A first block that changes the database, and a second that fails or runs for minutes.
const std::string SFailingScript = SChangeBlock + "--block--\r\nALTER TABLE T_NO_SUCH_TABLE ADD X INTEGER;\r\n";
const std::string SLongScript = SChangeBlock + "--block--\r\n" + LongStatementBlock();

#ifndef _WIN32
enum class TLinkedEnd { ScriptFails, UserStops };

class LinkedDatabase : public UpdateRun, public ::testing::WithParamInterface<TLinkedEnd> {};

// The link lives in one folder, the database in another: the backup and the record go beside
// the database, and putting the backup back replaces the database, not the link.
TEST_P(LinkedDatabase, IsPutBackInItsOwnFileAndTheLinkStays) {
  const testsupport::TTempFolder Real;
  const std::string File = testsupport::MakeDemoDatabase(Real);
  const std::string Link = FFolder.File("client.fdb");
  fs::create_symlink(File, Link);
  const std::string Before = ReadBytes(File);
  const bool Stops = GetParam() == TLinkedEnd::UserStops;
  const TMemoryResources Package(EmbeddedDescriptor(), Stops ? SLongScript : SFailingScript);

  StartRun(Link, {}, Package);
  if (Stops) {
    ASSERT_TRUE(FScreen.RunTasksUntil([&] { return FScreen.Log.size() >= 6; }, std::chrono::milliseconds(20000)))
        << ::testing::PrintToString(FScreen.Log);  // block 1 has begun
    EXPECT_TRUE(fs::exists(RunRecordFile(File))) << "the record is beside the database";
    FScreen.BoxAnswers.push_back(TModalResult::Yes);
    FWizard->Cancel_ButtonClick();
    bool CanClose = true;
    FWizard->FormCloseQuery(CanClose);
  }
  WaitForRun();

  const auto Lines = Messages();
  ASSERT_GE(Lines.size(), 3U);
  EXPECT_EQ(Lines[0], SRealFile + File) << "said once, before the backup";
  EXPECT_EQ(Lines[1], SBackupCreated);
  EXPECT_EQ(Lines[2], "Подключение к базе данных " + Link + "...") << "the chosen name, as the user knows it";
  EXPECT_EQ(Lines.back(), SRestored);
  EXPECT_EQ(Stops, std::find(Lines.begin(), Lines.end(), SStopped) != Lines.end());
  EXPECT_TRUE(fs::is_symlink(Link));
  EXPECT_EQ(fs::read_symlink(Link), File);
  EXPECT_TRUE(HoldsBytes(File, Before));
  EXPECT_EQ(FilesIn(FFolder.Path()), std::vector<std::string>{"client.fdb"});
  EXPECT_EQ(FilesIn(Real.Path()), std::vector<std::string>{"demo.fdb"});
}

INSTANTIATE_TEST_SUITE_P(Ends, LinkedDatabase, ::testing::Values(TLinkedEnd::ScriptFails, TLinkedEnd::UserStops),
                         [](const auto& AInfo) {
                           return AInfo.param == TLinkedEnd::ScriptFails ? "ScriptFails" : "UserStops";
                         });

// Names that are no database file of one name: refused before anything is made, and nothing
// replaced. Each is made in the test's own folder.
struct TNotAFileCase {
  const char* Name;
  std::string (*Make)(const testsupport::TTempFolder& AFolder, const std::string& APath);
  const char* Line;
  bool NeedsRoot;
};

const TNotAFileCase NotAFileCases[] = {
    {"HardLinked",
     [](const testsupport::TTempFolder& AFolder, const std::string& APath) {
       fs::create_hard_link(testsupport::MakeDemoDatabase(AFolder, "other-name.fdb"), APath);
       return std::string();
     },
     "Ошибка: У файла базы данных несколько имён (жёстких ссылок: 2)", false},
    {"NamedPipe",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       return ::mkfifo(APath.c_str(), 0600) == 0 ? std::string() : "mkfifo failed";
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на именованный канал", false},
    {"DeviceNode",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       // A node of our own for the null device, in the test's folder.
       return ::mknod(APath.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0 ? std::string() : "mknod failed";
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на устройство", true},
    {"Folder",
     [](const testsupport::TTempFolder&, const std::string& APath) {
       fs::create_directory(APath);
       return std::string();
     },
     "Ошибка: Выбранное имя указывает не на файл базы данных, а на папку", false},
};

class NotAFile : public UpdateRun, public ::testing::WithParamInterface<TNotAFileCase> {};

TEST_P(NotAFile, IsRefusedWithNothingMadeOrReplaced) {
  const TNotAFileCase& Case = GetParam();
  if (Case.NeedsRoot && ::geteuid() != 0) {
    GTEST_SKIP() << "only root makes device nodes";
  }
  const std::string File = FFolder.File("client.fdb");
  ASSERT_EQ(Case.Make(FFolder, File), "");
  const std::vector<std::string> Listing = FilesIn(FFolder.Path());
  struct stat Before {};
  ASSERT_EQ(::lstat(File.c_str(), &Before), 0);

  RunUpdate(File);

  EXPECT_THAT(Messages(), ElementsAre(StartsWith(Case.Line)));
  EXPECT_FALSE(FWizard->UpdateComplete());
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NothingDone);
  EXPECT_TRUE(FScreen.Boxes.empty());
  EXPECT_EQ(FilesIn(FFolder.Path()), Listing);
  struct stat After {};
  ASSERT_EQ(::lstat(File.c_str(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino) << "the same file stands under the name";
  EXPECT_EQ(After.st_mode, Before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFile, ::testing::ValuesIn(NotAFileCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });
#endif

// The backup a failed run needs has gone meanwhile: the log says it is missing, and never names
// it as the place of the old contents.
TEST_F(UpdateRun, ABackupGoneWhenTheRestoreNeedsItIsSaidToBeMissing) {
  class TVanishingBackup final : public testsupport::TForwardingFileOperations {
  public:
    platform::TFileResult ReplaceFile(const std::string& AFrom, const std::string& ATo) override {
      (void)TForwardingFileOperations::DeleteFile(AFrom);
      return TForwardingFileOperations::ReplaceFile(AFrom, ATo);
    }
  };
  const std::string File = testsupport::MakeDemoDatabase(FFolder);
  FFileOperations = std::make_shared<TVanishingBackup>();
  const TMemoryResources Package(EmbeddedDescriptor(), SFailingScript);
  RunUpdate(File, {}, Package);

  const auto Lines = Messages();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "Ошибка: Резервная копия базы данных " + BackupPath() +
                              " не найдена, восстановить базу данных из неё невозможно");
  EXPECT_THAT(Lines, ::testing::Not(Contains(StartsWith(SBackupKept))));
  EXPECT_EQ(FWizard->RunOutcome(), TRunOutcome::NotRestored);
}

}  // namespace
}  // namespace app
