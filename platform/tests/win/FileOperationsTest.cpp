#include "platform/FileOperations.h"

#include "platform/win/WindowsApi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/win/WideText.h"
#include "testsupport/CopySteps.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"
#include "platform/tests/FileTestFolder.h"
#include "testsupport/win/DeepFolder.h"
#include "testsupport/win/LinuxSide.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using testing::RandomBytes;

const std::string Payload = RandomBytes((std::size_t{5} << 20) + 17);

// A handle opened the way another program opens a file it reads, or writes to as well.
class TOpenedByAnother {
public:
  explicit TOpenedByAnother(const std::string& APath, DWORD AAccess = GENERIC_READ | GENERIC_WRITE)
      : FHandle(CreateFileW(win::WidenUtf8(APath).c_str(), AAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        FError(GetLastError()) {}
  ~TOpenedByAnother() {
    if (IsOpen()) CloseHandle(FHandle);
  }
  TOpenedByAnother(const TOpenedByAnother&) = delete;
  TOpenedByAnother& operator=(const TOpenedByAnother&) = delete;
  [[nodiscard]] bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  [[nodiscard]] DWORD Error() const { return FError; }

private:
  HANDLE FHandle;
  DWORD FError;
};

FILETIME ModificationTime(const std::string& APath) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  EXPECT_TRUE(GetFileAttributesExW(win::WidenUtf8(APath).c_str(), GetFileExInfoStandard, &Data));
  return Data.ftLastWriteTime;
}

class FileOperations : public testing::TFileTestFolder, public ::testing::Test {
protected:
  TSystemFileOperations FOperations;
};

TEST_F(FileOperations, CopyMakesACopyWithTheOriginalsModificationTimeAndReportsProgress) {
  Write("client.fdb", Payload);
  FILETIME Old{};
  Old.dwHighDateTime = 0x01D00000;  // in 2014: surely not now
  {
    HANDLE File = CreateFileW(win::WidenUtf8(PathOf("client.fdb")).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(File, nullptr, nullptr, &Old));
    CloseHandle(File);
  }
  std::vector<std::uint64_t> Copied;

  const TFileResult Result = FOperations.CopyFileNoReplace(
      PathOf("client.fdb"), PathOf("backup.tmp"), [&](std::uint64_t ACopied, std::uint64_t ATotal) {
        EXPECT_EQ(ATotal, Payload.size());
        Copied.push_back(ACopied);
      });

  EXPECT_TRUE(Result.Succeeded()) << Result.Error;
  EXPECT_TRUE(Read("backup.tmp") == Payload);
  EXPECT_TRUE(Read("client.fdb") == Payload);
  EXPECT_THAT(Files(), UnorderedElementsAre("client.fdb", "backup.tmp")) << "no temporary file is left";
  const FILETIME Kept = ModificationTime(PathOf("backup.tmp"));
  EXPECT_EQ(Kept.dwHighDateTime, Old.dwHighDateTime);
  EXPECT_EQ(Kept.dwLowDateTime, Old.dwLowDateTime);
  ASSERT_GT(Copied.size(), 1U) << "progress after each slice";
  EXPECT_TRUE(std::is_sorted(Copied.begin(), Copied.end()));
  EXPECT_EQ(Copied.back(), Payload.size());
}

TEST_F(FileOperations, CopyNeverReplacesATakenNameAndLeavesNothingBehindOnFailure) {
  Write("client.fdb", Payload);
  Write("backup.tmp", "older backup");
  const TFileResult Taken = FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), {});
  EXPECT_FALSE(Taken.Done);
  EXPECT_EQ(Taken.Error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("backup.tmp"), "older backup");
  ASSERT_TRUE(FOperations.DeleteFile(PathOf("backup.tmp")).Succeeded());

  int Slices = 0;
  const auto FailInSecondSlice = [&](std::uint64_t, std::uint64_t) {
    if (++Slices == 2) {
      throw std::runtime_error("stopped in the middle");
    }
  };
  EXPECT_THROW((void)FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), FailInSecondSlice),
               std::runtime_error);
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));

  const TFileResult Missing = FOperations.CopyFileNoReplace(PathOf("missing.fdb"), PathOf("backup.tmp"), {});
  EXPECT_EQ(Missing.Error, ERROR_FILE_NOT_FOUND);
  const TFileResult NoFolder = FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("no\\backup.tmp"), {});
  EXPECT_FALSE(NoFolder.Done);
  EXPECT_EQ(NoFolder.Error, ERROR_PATH_NOT_FOUND);
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  EXPECT_TRUE(Read("client.fdb") == Payload);
}

// A clone is tried first; a volume without block cloning (any volume Wine offers) copies the
// bytes slice by slice instead. A fault in the middle of that leaves nothing behind.
TEST_F(FileOperations, CopyTriesACloneFirstThenCopiesAndStopsCleanlyOnAFault) {
  Write("client.fdb", Payload);
  for (const int FailingSlice : {0, 2}) {
    SCOPED_TRACE(FailingSlice);
    testsupport::TCopySteps Steps([&](TCopyStep AStep, int ACall) {
      return AStep == TCopyStep::ReadWrite && ACall == FailingSlice ? static_cast<int>(ERROR_IO_DEVICE) : 0;
    });
    TSystemFileOperations Operations(Steps.Options());

    const TFileResult Result = Operations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), {});

    EXPECT_EQ(Steps.Count(TCopyStep::Clone), 1);
    if (FailingSlice == 0) {
      EXPECT_TRUE(Result.Succeeded()) << Result.Error;
      EXPECT_TRUE(Read("backup.tmp") == Payload);
      EXPECT_GT(Steps.Count(TCopyStep::ReadWrite), 1);
      EXPECT_GE(Steps.Count(TCopyStep::Flush), 1);
      ASSERT_TRUE(Operations.DeleteFile(PathOf("backup.tmp")).Succeeded());
    } else {
      EXPECT_FALSE(Result.Done);
      EXPECT_EQ(Result.Error, static_cast<int>(ERROR_IO_DEVICE));
    }
    EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  }
}

// A program ended in the middle of a copy (by the task manager, a shutdown or a crash) leaves
// no file behind: the system deletes the copy's temporary file with the program's handles. A
// copy that completes is shown like any other file.
TEST_F(FileOperations, AProgramEndedInTheMiddleOfACopyLeavesNoFileBehind) {
  Write("client.fdb", RandomBytes(std::size_t{32} << 20));
  const testsupport::TTempFolder Elsewhere;
  const std::string Marker = Elsewhere.File("copying");
  std::wstring Child(MAX_PATH, L'\0');
  Child.resize(GetModuleFileNameW(nullptr, Child.data(), MAX_PATH));
  Child = Child.substr(0, Child.find_last_of(L"\\/") + 1) + L"copy_child.exe";
  std::wstring CommandLine = L"copy_child \"" + win::WidenUtf8(PathOf("client.fdb")) + L"\" \"" +
                             win::WidenUtf8(PathOf("backup.tmp")) + L"\" \"" + win::WidenUtf8(Marker) + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  ASSERT_TRUE(CreateProcessW(Child.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &Startup, &Process))
      << GetLastError();
  bool Copying = false;
  for (int Attempt = 0; Attempt < 1500 && !Copying; ++Attempt) {
    Copying = GetFileAttributesW(win::WidenUtf8(Marker).c_str()) != INVALID_FILE_ATTRIBUTES;
    Sleep(20);
  }
  const bool Running = WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
  TerminateProcess(Process.hProcess, 9);
  WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  ASSERT_TRUE(Copying && Running) << "the child was not ended in the middle of its copy";
  for (int Attempt = 0; Attempt < 100 && Files().size() > 1; ++Attempt) {
    Sleep(20);  // the system closes the ended program's handles a moment later
  }
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));

  ASSERT_TRUE(FOperations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("backup.tmp"), {}).Succeeded());
  EXPECT_EQ(GetFileAttributesW(win::WidenUtf8(PathOf("backup.tmp")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

// A child program of the tests in this folder, ended when the object goes.
class TChildProgram {
public:
  TChildProgram(const wchar_t* AName, const std::vector<std::string>& AArguments) {
    std::wstring Program(MAX_PATH, L'\0');
    Program.resize(GetModuleFileNameW(nullptr, Program.data(), MAX_PATH));
    Program = Program.substr(0, Program.find_last_of(L"\\/") + 1) + AName + L".exe";
    std::wstring CommandLine = AName;
    for (const std::string& Argument : AArguments) {
      CommandLine += L" \"" + win::WidenUtf8(Argument) + L"\"";
    }
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    FStarted = CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &Startup, &FProcess) != FALSE;
  }
  ~TChildProgram() {
    if (FStarted) {
      End();
      CloseHandle(FProcess.hThread);
      CloseHandle(FProcess.hProcess);
    }
  }
  TChildProgram(const TChildProgram&) = delete;
  TChildProgram& operator=(const TChildProgram&) = delete;

  [[nodiscard]] bool Started() const { return FStarted; }
  [[nodiscard]] bool Running() const { return FStarted && WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT; }
  // As the task manager ends a program: at once, whatever it is doing.
  void End() const {
    TerminateProcess(FProcess.hProcess, 9);
    WaitForSingleObject(FProcess.hProcess, INFINITE);
  }

private:
  PROCESS_INFORMATION FProcess{};
  bool FStarted = false;
};

bool WaitForFile(const std::string& APath) {
  for (int Attempt = 0; Attempt < 1500; ++Attempt) {
    if (GetFileAttributesW(win::WidenUtf8(APath).c_str()) != INVALID_FILE_ATTRIBUTES) {
      return true;
    }
    Sleep(20);
  }
  return false;
}

// A program ended when the run record's contents are written and on disk but not yet under the
// record's name leaves no file behind: the record's temporary file goes with the program's
// handles, as the copy's does.
TEST_F(FileOperations, AProgramEndedJustBeforeTheRecordsRenameLeavesNoFileBehind) {
  Write("client.fdb", "database");
  const testsupport::TTempFolder Elsewhere;
  const std::string Marker = Elsewhere.File("stopped");
  TChildProgram Child(L"record_child", {PathOf("client.fdb.update-in-progress"), Marker});
  ASSERT_TRUE(Child.Started()) << GetLastError();
  const bool Stopped = WaitForFile(Marker);
  const std::vector<std::string> WhileStopped = FileNamesIn(PathOf(""));
  ASSERT_TRUE(Stopped && Child.Running()) << "the child did not stop before its rename";
  Child.End();
  EXPECT_EQ(WhileStopped.size(), 2U) << "the record's temporary file beside the database";
  for (int Attempt = 0; Attempt < 100 && Files().size() > 1; ++Attempt) {
    Sleep(20);  // the system closes the ended program's handles a moment later
  }
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
}

TEST_F(FileOperations, ReplaceDeleteAndWriteReportWhetherTheyActed) {
  Write("client.fdb", "half updated");
  Write("backup.tmp", "old contents");
  EXPECT_TRUE(FOperations.ReplaceFile(PathOf("backup.tmp"), PathOf("client.fdb")).Succeeded());
  EXPECT_EQ(Read("client.fdb"), "old contents");
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
  const TFileResult Missing = FOperations.ReplaceFile(PathOf("backup.tmp"), PathOf("client.fdb"));
  EXPECT_FALSE(Missing.Done);
  EXPECT_EQ(Missing.Error, ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(FOperations.WriteFileReplacing(PathOf("run.record"), "first, and longer").Succeeded());
  EXPECT_TRUE(FOperations.WriteFileReplacing(PathOf("run.record"), "second").Succeeded());
  EXPECT_EQ(Read("run.record"), "second");
  EXPECT_THAT(Files(), UnorderedElementsAre("client.fdb", "run.record")) << "no temporary file is left";
  const TFileResult NoFolder = FOperations.WriteFileReplacing(PathOf("no\\run.record"), "x");
  EXPECT_FALSE(NoFolder.Done);
  EXPECT_EQ(NoFolder.Error, ERROR_PATH_NOT_FOUND);

  EXPECT_TRUE(FOperations.DeleteFile(PathOf("run.record")).Succeeded());
  const TFileResult Again = FOperations.DeleteFile(PathOf("run.record"));
  EXPECT_FALSE(Again.Done);
  EXPECT_EQ(Again.Error, ERROR_FILE_NOT_FOUND);
}

TEST_F(FileOperations, ReadsOnlySmallRegularFiles) {
  Write("run.record", "twelve bytes");
  EXPECT_EQ(ReadSmallFile(PathOf("run.record"), 12), "twelve bytes");
  EXPECT_EQ(ReadSmallFile(PathOf("run.record"), 11), std::nullopt);
  EXPECT_EQ(ReadSmallFile(PathOf("missing"), 100), std::nullopt);
  EXPECT_EQ(ReadSmallFile(testsupport::Utf8Of(FFolder.Path()), 100), std::nullopt);
}

// The lock is what a database engine's open file is: it shares reading, never writing.
TEST_F(FileOperations, LockFailsWhileAnotherHasTheFileOpenForWriting) {
  Write("client.fdb", "database");
  int Error = 0;
  {
    const TOpenedByAnother Engine(PathOf("client.fdb"));
    ASSERT_TRUE(Engine.IsOpen()) << Engine.Error();
    EXPECT_EQ(FOperations.LockExclusive(PathOf("client.fdb"), Error), nullptr);
    EXPECT_EQ(Error, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(IsHeldByAnother(Error));
  }
  auto Lock = FOperations.LockExclusive(PathOf("client.fdb"), Error);
  ASSERT_NE(Lock, nullptr);
  EXPECT_EQ(Error, 0);
  {
    const TOpenedByAnother Engine(PathOf("client.fdb"));
    EXPECT_FALSE(Engine.IsOpen()) << "the lock is held while the object lives";
    EXPECT_EQ(Engine.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadSmallFile(PathOf("client.fdb"), 100), "database") << "readers are welcome";
  Lock.reset();
  EXPECT_TRUE(TOpenedByAnother(PathOf("client.fdb")).IsOpen());
}

// Windows replaces no file that has a handle open, the hold's own included.
TEST_F(FileOperations, AHeldFileIsReplacedUnlessAnotherHasItOpen) {
  Write("client.fdb", "half updated");
  Write("backup.tmp", "old contents");
  int Error = 0;
  {
    auto Hold = FOperations.LockExclusive(PathOf("client.fdb"), Error);
    ASSERT_NE(Hold, nullptr);
    const TOpenedByAnother Reader(PathOf("client.fdb"), GENERIC_READ);
    ASSERT_TRUE(Reader.IsOpen()) << Reader.Error();
    const TFileResult Refused = FOperations.ReplaceHeldFile(std::move(Hold), PathOf("backup.tmp"), PathOf("client.fdb"));
    EXPECT_FALSE(Refused.Done);
    EXPECT_EQ(Refused.Error, ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(Read("client.fdb"), "half updated");
  auto Hold = FOperations.LockExclusive(PathOf("client.fdb"), Error);
  ASSERT_NE(Hold, nullptr);
  EXPECT_TRUE(FOperations.ReplaceHeldFile(std::move(Hold), PathOf("backup.tmp"), PathOf("client.fdb")).Succeeded());
  EXPECT_EQ(Read("client.fdb"), "old contents");
  EXPECT_THAT(Files(), ElementsAre("client.fdb"));
}

// A byte range locked through one handle is refused to every other, in this process as in any
// other; the lock lies beyond the content, so nobody is kept from the file. Windows renames
// nothing over an open file: the held file is moved away, and another put in its name.
TEST_F(FileOperations, AnAdvisoryLockIsSeenOnlyByThoseWhoAskForIt) {
  const std::string Record = PathOf("client.fdb.update-in-progress");
  Write("client.fdb.update-in-progress", "backup name");
  int Error = 0;
  auto Lock = FOperations.LockAdvisory(Record, Error);
  ASSERT_NE(Lock, nullptr) << Error;
  EXPECT_EQ(Error, 0);
  EXPECT_EQ(FOperations.LockAdvisory(Record, Error), nullptr);
  EXPECT_EQ(Error, ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(IsHeldByAnother(Error));

  EXPECT_EQ(ReadSmallFile(Record, 100), "backup name");
  {
    const HANDLE Writer = CreateFileW(win::WidenUtf8(Record).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Writer, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD Written = 0;
    EXPECT_TRUE(WriteFile(Writer, "B", 1, &Written, nullptr)) << GetLastError();
    // Wine keeps no read or write from a locked range, Windows does: a lock of the whole content
    // tells under both that ours lies elsewhere.
    OVERLAPPED Content{};
    EXPECT_TRUE(LockFileEx(Writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1 << 20, 0, &Content))
        << GetLastError();
    CloseHandle(Writer);
  }
  EXPECT_EQ(Read("client.fdb.update-in-progress"), "Backup name");
  ASSERT_TRUE(MoveFileExW(win::WidenUtf8(Record).c_str(), win::WidenUtf8(PathOf("moved.record")).c_str(), 0))
      << GetLastError();
  Write("new.record", "another backup");
  EXPECT_TRUE(FOperations.ReplaceFile(PathOf("new.record"), Record).Succeeded());
  EXPECT_EQ(Read("client.fdb.update-in-progress"), "another backup");
  EXPECT_TRUE(FOperations.DeleteFile(PathOf("moved.record")).Succeeded());
  Lock.reset();
  EXPECT_THAT(Files(), ElementsAre("client.fdb.update-in-progress")) << "the deleted file goes with the lock's handle";
  EXPECT_NE(FOperations.LockAdvisory(Record, Error), nullptr) << "released with the object";

  EXPECT_EQ(FOperations.LockAdvisory(PathOf("missing"), Error), nullptr);
  EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(IsHeldByAnother(Error));
}

// A device (NUL, CON), a folder, and under Wine a FIFO made by the Linux side, are refused at
// once with one code, never read or waited on.
TEST_F(FileOperations, WhatIsNotARegularFileIsRefused) {
  std::vector<std::string> Paths = {"NUL", "CON", testsupport::Utf8Of(FFolder.Path())};
  const testsupport::TLinuxSide Linux;
  const testsupport::TLinuxRemoval Removal(Linux, testsupport::Utf8Of(FFolder.Path()));
  if (Linux.Available()) {
    const testsupport::TLinuxSide::TOutcome Made =
        Linux.Run("mkfifo " + testsupport::TLinuxSide::Quoted(Linux.UnixPathOf(PathOf("pipe.fdb"))));
    ASSERT_EQ(Made.Status, 0) << Made.Said;
    Paths.push_back(PathOf("pipe.fdb"));
  }
  for (const std::string& Path : Paths) {
    SCOPED_TRACE(Path);
    int Exclusive = 0;
    int Advisory = 0;
    EXPECT_EQ(FOperations.LockExclusive(Path, Exclusive), nullptr);
    EXPECT_EQ(FOperations.LockAdvisory(Path, Advisory), nullptr);
    const TFileResult Copy = FOperations.CopyFileNoReplace(Path, PathOf("backup.tmp"), {});
    EXPECT_FALSE(Copy.Done);
    EXPECT_EQ(ReadSmallFile(Path, 100), std::nullopt);
    if (Path != "CON") {  // without a console, CON does not even open
      EXPECT_EQ(Exclusive, ERROR_NOT_SUPPORTED);
      EXPECT_EQ(Advisory, ERROR_NOT_SUPPORTED);
      EXPECT_EQ(Copy.Error, ERROR_NOT_SUPPORTED);
    }
  }
  EXPECT_EQ(Files().size(), Paths.size() - 3) << "no copy was begun";
}

// A copy that the target's volume has no room for fails before its first byte. Under Wine the
// volume is a small tmpfs that the Linux side mounts on a folder.
TEST_F(FileOperations, CopyRefusesWhatTheVolumeHasNoRoomForBeforeWritingAByte) {
  const testsupport::TLinuxSide Linux;
  const testsupport::TLinuxSmallVolume Volume(Linux, PathOf("small"), std::uint64_t{4} << 20);
  if (!Volume.Mounted()) {
    GTEST_SKIP() << Volume.Reason();
  }
  Write("client.fdb", Payload);
  Write("fits.fdb", RandomBytes(std::size_t{3} << 20));
  testsupport::TCopySteps Steps;
  TSystemFileOperations Operations(Steps.Options());

  const TFileResult Result = Operations.CopyFileNoReplace(PathOf("client.fdb"), PathOf("small\\backup.tmp"), {});

  EXPECT_FALSE(Result.Done);
  EXPECT_EQ(Result.Error, ERROR_DISK_FULL);
  EXPECT_TRUE(IsNoRoomError(Result.Error));
  EXPECT_EQ(Steps.Count(TCopyStep::ReadWrite), 0) << "no byte was written";
  EXPECT_THAT(FileNamesIn(PathOf("small\\")), ElementsAre());
  const TFileResult Fits = Operations.CopyFileNoReplace(PathOf("fits.fdb"), PathOf("small\\backup.tmp"), {});
  EXPECT_TRUE(Fits.Succeeded()) << Fits.Error;
  EXPECT_TRUE(Read("small\\backup.tmp") == Read("fits.fdb"));
}

// Paths reach the system as extended-length paths, which take no '/', '.' or '..': those are
// resolved first. Relative paths are the system's to resolve.
TEST(WidenToSystemPath, MakesAbsolutePathsExtendedLengthAndLeavesTheRest) {
  const struct {
    const char* Path;
    const wchar_t* Expected;
  } Cases[] = {
      {"C:\\data\\base\\client.fdb", L"\\\\?\\C:\\data\\base\\client.fdb"},
      {"C:/data/base/client.fdb", L"\\\\?\\C:\\data\\base\\client.fdb"},
      {"C:\\data\\.\\old\\..\\base\\client.fdb", L"\\\\?\\C:\\data\\base\\client.fdb"},
      {"C:\\data\\base\\", L"\\\\?\\C:\\data\\base\\"},
      {"C:\\база\\клиент.fdb", L"\\\\?\\C:\\база\\клиент.fdb"},
      {"\\\\server\\share\\base\\client.fdb", L"\\\\?\\UNC\\server\\share\\base\\client.fdb"},
      {"//server/share/base/../client.fdb", L"\\\\?\\UNC\\server\\share\\client.fdb"},
      {"\\\\?\\C:\\data\\client.fdb", L"\\\\?\\C:\\data\\client.fdb"},
      {"\\\\?\\UNC\\server\\share\\client.fdb", L"\\\\?\\UNC\\server\\share\\client.fdb"},
      {"client.fdb", L"client.fdb"},
      {"base/client.fdb", L"base\\client.fdb"},
      {"C:client.fdb", L"C:client.fdb"},
      {"\\base\\client.fdb", L"\\base\\client.fdb"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(win::NarrowToUtf8(win::WidenToSystemPath(Case.Path)), win::NarrowToUtf8(Case.Expected)) << Case.Path;
  }
}

// A database in a folder whose path is longer than MAX_PATH: every file operation of a run
// reaches it, through paths written either way. Wine takes such paths even without the
// extended-length form that Windows needs; the form itself is checked above.
TEST_F(FileOperations, PathsLongerThanMaxPathWorkAsAnyOther) {
  const testsupport::TDeepFolder Deep(PathOf(""));
  std::string Folder = Deep.Path();
  std::replace(Folder.begin(), Folder.end(), '\\', '/');  // the other separator, the same folder
  const std::string Database = Folder + "client.fdb";
  ASSERT_GT(Database.size(), std::size_t{MAX_PATH});
  const std::string Backup = Folder + "kvorn_backup.tmp";
  const std::string Record = Folder + "client.fdb.update-in-progress";

  EXPECT_EQ(GetDriveKind(Database), TDriveKind::Fixed);
  ASSERT_TRUE(FOperations.WriteFileReplacing(Database, Payload).Succeeded());
  EXPECT_TRUE(FileExists(Database));
  const TFileResult Copied = FOperations.CopyFileNoReplace(Database, Backup, {});
  EXPECT_TRUE(Copied.Succeeded()) << Copied.Error;
  EXPECT_TRUE(FOperations.WriteFileReplacing(Record, Backup).Succeeded());
  EXPECT_EQ(ReadSmallFile(Record, 1000), Backup);
  EXPECT_THAT(FileNamesIn(Folder), UnorderedElementsAre("client.fdb", "kvorn_backup.tmp",
                                                        "client.fdb.update-in-progress"));
  int Error = 0;
  auto Hold = FOperations.LockExclusive(Database, Error);
  ASSERT_NE(Hold, nullptr) << Error;
  EXPECT_TRUE(FOperations.FlushFile(Backup).Succeeded());
  EXPECT_TRUE(FOperations.ReplaceHeldFile(std::move(Hold), Backup, Database).Succeeded());
  EXPECT_TRUE(ReadSmallFile(Database, Payload.size()) == Payload);
  EXPECT_TRUE(FOperations.DeleteFile(Record).Succeeded());
  EXPECT_THAT(FileNamesIn(Folder), ElementsAre("client.fdb"));
}

TEST(SplitPath, CutsAtTheLastSeparatorOfEitherKindOrADriveColon) {
  const struct {
    const char* Path;
    const char* Folder;
    const char* FileName;
  } Cases[] = {
      {"C:\\data\\base\\client.fdb", "C:\\data\\base\\", "client.fdb"},
      {"C:/data/base/client.fdb", "C:/data/base/", "client.fdb"},
      {"C:client.fdb", "C:", "client.fdb"},
      {"\\\\server\\share\\client.fdb", "\\\\server\\share\\", "client.fdb"},
      {"client.fdb", "", "client.fdb"},
  };
  for (const auto& Case : Cases) {
    const TPathParts Parts = SplitPath(Case.Path);
    EXPECT_EQ(Parts.Folder, Case.Folder) << Case.Path;
    EXPECT_EQ(Parts.FileName, Case.FileName) << Case.Path;
  }
}

}  // namespace
}  // namespace platform
