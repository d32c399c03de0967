// The program run by a user who is not root, as most people run it: what the user may not write
// (the database, its folder, the engine's lock folder) is refused before anything is made, and
// the run goes through where the rights are there. The tests run as root and drop to the user
// "nobody" for the program alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/UpdateRunFixture.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

namespace app {
namespace {

using ::testing::HasSubstr;
using testing::FilesIn;
using testing::ReadBytes;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

std::string ProgramFile() { return testsupport::FileBesideTestProgram("../bin/dbupdate"); }

// The program as "nobody", in a folder that user may enter.
std::vector<std::string> AsNobody(std::vector<std::string> AArguments) {
  std::vector<std::string> Command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  Command.insert(Command.end(), AArguments.begin(), AArguments.end());
  return Command;
}

struct TFileState {
  std::string Bytes;
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
  bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const std::string& AFile) {
  struct stat Info {};
  EXPECT_EQ(::stat(AFile.c_str(), &Info), 0) << AFile;
  return {ReadBytes(AFile), Info.st_uid, Info.st_gid, Info.st_mode & 07777};
}

void PrintTo(const TFileState& AState, std::ostream* AStream) {
  *AStream << AState.Bytes.size() << " bytes, " << AState.Owner << ":" << AState.Group << " " << std::oct
           << AState.Mode << std::dec;
}

struct TRightsCase {
  const char* Name;
  mode_t DatabaseMode;
  bool DatabaseOfNobody;  // else root's
  mode_t DatabaseFolderMode;
  mode_t LockFolderMode;  // root's
  int Status;
  std::string Said;  // a part of the output; "%db", "%folder" and "%lock" stand for those paths
  bool Check = false;  // --check: nothing may change, whatever the status
};

void PrintTo(const TRightsCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

const TRightsCase RightsCases[] = {
    {"LockFolderOfAnotherUser", 0666, false, 0777, 0770, 3,
     "Ошибка: У пользователя nobody нет права записи в папку блокировок ядра базы данных %lock (владелец root, "
     "группа root, права 0770)"},
    {"ReadOnlyDatabase", 0440, true, 0777, 0777, 3,
     "Ошибка: У пользователя nobody нет права записи в файл базы данных %db (владелец nobody, группа nogroup, права "
     "0440); база данных не изменена"},
    {"FolderOfAnotherUser", 0666, false, 0755, 0777, 3,
     "Ошибка: У пользователя nobody нет права создавать файлы в папке базы данных %folder (владелец root, группа "
     "root, права 0755)"},
    {"AllRightsThere", 0666, false, 0777, 0777, 0, "Обновление базы данных завершено"},
    {"CheckWithAllRightsThere", 0666, false, 0777, 0777, 0,
     "Проверка завершена: обновление этой базы данных пройдёт без ошибок; база данных не изменена", true},
};

class RegularUser : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the tests make files of another user and run the program as it: root only";
    }
    std::filesystem::permissions(FFolder.Path(), std::filesystem::perms::all);
    if (testsupport::RunProgram(AsNobody({"test", "-x", ProgramFile()}), "/dev/null", FFolder.File("probe.txt")) !=
        0) {
      GTEST_SKIP() << "the user nobody cannot start " << ProgramFile() << " (a folder on its way is closed to it)";
    }
    std::filesystem::remove(FFolder.File("probe.txt"));
  }

  testsupport::TTempFolder FFolder;
};

class RegularUserRights : public RegularUser, public ::testing::WithParamInterface<TRightsCase> {};

TEST_P(RegularUserRights, WhatTheUserMayNotWriteIsRefusedBeforeAnythingIsMade) {
  const TRightsCase& Case = GetParam();
  const std::filesystem::path Folder = FFolder.Path() / "db";
  const std::filesystem::path Locks = FFolder.Path() / "lock";
  std::filesystem::create_directory(Folder);
  std::filesystem::create_directory(Locks);
  const std::string Database = testsupport::MakeDemoDatabase(FFolder, "db/demo.fdb");
  ASSERT_EQ(::chmod(Database.c_str(), Case.DatabaseMode), 0);
  if (Case.DatabaseOfNobody) {
    ASSERT_EQ(::chown(Database.c_str(), Nobody, NoGroup), 0);
  }
  ASSERT_EQ(::chmod(Folder.c_str(), Case.DatabaseFolderMode), 0);
  ASSERT_EQ(::chmod(Locks.c_str(), Case.LockFolderMode), 0);
  const TFileState Before = StateOf(Database);

  const std::string Output = FFolder.File("output.txt");
  const int Ended = testsupport::RunProgram(
      AsNobody({ProgramFile(), "--database", Database, Case.Check ? "--check" : "--delete-backup"}), "/dev/null", Output,
      {"FIREBIRD_LOCK=" + Locks.string()});
  const std::string Said = ReadBytes(Output);
  ASSERT_TRUE(WIFEXITED(Ended)) << Said;
  EXPECT_EQ(WEXITSTATUS(Ended), Case.Status) << Said;
  std::string Expected = Case.Said;
  for (const auto& [Name, Value] : {std::pair<std::string, std::string>{"%db", Database},
                                    {"%folder", Folder.string()},
                                    {"%lock", Locks.string()}}) {
    if (const auto At = Expected.find(Name); At != std::string::npos) {
      Expected.replace(At, Name.size(), Value);
    }
  }
  EXPECT_THAT(Said, HasSubstr(Expected));
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"demo.fdb"}) << "nothing made, or all of it cleared away";
  const TFileState After = StateOf(Database);
  if (Case.Status == 0 && !Case.Check) {
    EXPECT_NE(After.Bytes, Before.Bytes) << "updated";
    EXPECT_EQ((TFileState{"", After.Owner, After.Group, After.Mode}),
              (TFileState{"", Before.Owner, Before.Group, Before.Mode}));
  } else {
    EXPECT_EQ(After, Before);
  }
}

// A database of a group's member, updated by another member whose run fails: the bytes, the group
// and the mode come back, and the user learns that the file now belongs to him, which only an
// administrator can undo.
TEST_F(RegularUser, AFailedRunOnAGroupMembersDatabaseSaysWhoOwnsTheRestoredFile) {
  if (!testsupport::EmbedsUpdate121()) GTEST_SKIP() << testsupport::SAboutUpdate121;
  constexpr uid_t Daemon = 1;  // the owner, of the group "daemon" (1) too
  const std::filesystem::path Folder = FFolder.Path() / "db";
  const std::filesystem::path Locks = FFolder.Path() / "lock";
  std::filesystem::create_directory(Folder);
  std::filesystem::create_directory(Locks);
  ASSERT_EQ(::chmod(Locks.c_str(), 0777), 0);
  const std::string Database = testsupport::MakeDemoDatabase(FFolder, "db/demo.fdb");
  // Updated once already: the same update run again fails and the backup goes back.
  const std::string Output = FFolder.File("output.txt");
  ASSERT_EQ(testsupport::RunProgram({ProgramFile(), "--database", Database, "--delete-backup"}, "/dev/null", Output),
            0)
      << ReadBytes(Output);
  ASSERT_EQ(::chown(Database.c_str(), Daemon, Daemon), 0);
  ASSERT_EQ(::chmod(Database.c_str(), 0660), 0);
  ASSERT_EQ(::chown(Folder.c_str(), Daemon, Daemon), 0);
  ASSERT_EQ(::chmod(Folder.c_str(), 02770), 0);  // the group's folder: what is made in it is the group's
  const TFileState Before = StateOf(Database);

  std::vector<std::string> Command = {"setpriv", "--reuid=65534", "--regid=65534", "--groups=1", "--",
                                      ProgramFile(), "--database", Database, "--delete-backup"};
  const int Ended = testsupport::RunProgram(Command, "/dev/null", Output, {"FIREBIRD_LOCK=" + Locks.string()});
  const std::string Said = ReadBytes(Output);
  ASSERT_TRUE(WIFEXITED(Ended)) << Said;
  EXPECT_EQ(WEXITSTATUS(Ended), 4) << Said;
  EXPECT_THAT(Said, HasSubstr("Внимание: Содержимое базы данных восстановлено, но владельцем файла " + Database +
                              " теперь стал пользователь nobody (был daemon)"));
  const TFileState After = StateOf(Database);
  EXPECT_EQ((TFileState{After.Bytes, Nobody, After.Group, After.Mode}),
            (TFileState{Before.Bytes, Nobody, Before.Group, Before.Mode}))
      << "the old bytes, group and mode";
  EXPECT_EQ(After.Owner, Nobody) << "the log tells the truth about the owner";
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"demo.fdb"});
}

// Stopped by SIGINT in the middle of a statement, as a user's Ctrl+C does: the database is given
// back as it was, its owner, group and mode too, and nothing is left beside it.
TEST_F(RegularUser, ARunStoppedByTheUserGivesTheDatabaseBackAsItWas) {
  const std::filesystem::path Folder = FFolder.Path() / "db";
  const std::filesystem::path Locks = FFolder.Path() / "lock";
  std::filesystem::create_directory(Folder);
  std::filesystem::create_directory(Locks);
  ASSERT_EQ(::chmod(Locks.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Folder.c_str(), 0777), 0);
  const std::string Database = testsupport::MakeDemoDatabase(FFolder, "db/demo.fdb");
  ASSERT_EQ(::chown(Database.c_str(), Nobody, NoGroup), 0);
  ASSERT_EQ(::chmod(Database.c_str(), 0640), 0);
  const TFileState Before = StateOf(Database);

  // The tests' own program with a second block that runs for minutes.
  const std::string Output = FFolder.File("output.txt");
  testsupport::TStartedProgram Child(
      AsNobody({"env", "FIREBIRD_LOCK=" + Locks.string(), testsupport::FileBesideTestProgram("unattended_child"),
                "--database", Database}),
      Output, FFolder.File("errors.txt"));
  ASSERT_TRUE(testing::WaitForText(Output, "Выполнение блока обновления 1;")) << ReadBytes(FFolder.File("errors.txt"));
  Child.Signal(SIGINT);
  const int Ended = Child.Wait();
  EXPECT_EQ(Ended, 7) << ReadBytes(Output);
  EXPECT_EQ(StateOf(Database), Before);
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"demo.fdb"});
}

INSTANTIATE_TEST_SUITE_P(Rights, RegularUserRights, ::testing::ValuesIn(RightsCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace app
