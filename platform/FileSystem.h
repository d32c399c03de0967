#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What kind of volume holds a path, in the terms the wizard decides on: a database may only be
// updated where files can be written.
enum class TDriveKind {
  Unknown,     // the type could not be determined
  NoRootDir,   // the folder that should hold the file does not exist
  Removable,
  Fixed,
  Remote,
  CdRom,       // ISO 9660 or UDF: read-only media
  RamDisk,
};

[[nodiscard]] TDriveKind GetDriveKind(const std::string& APath);

// True when something that is not a directory exists at APath (a locked file counts).
[[nodiscard]] bool FileExists(const std::string& APath);

// The names of the regular files in AFolder (a path that ends with its separator); none when
// the folder cannot be read.
[[nodiscard]] std::vector<std::string> FileNamesIn(const std::string& AFolder);

// Whether AName is short enough to be one file name (a path's last part) on this system: at most
// 255 bytes on Linux, 255 UTF-16 units on Windows.
[[nodiscard]] bool FitsInFileName(std::string_view AName);

// AStart + AEnd, with AStart cut at a character's edge just enough that the whole fits in a
// file name: for the names the program makes from a database's name.
[[nodiscard]] std::string FileNameFitting(std::string AStart, std::string_view AEnd);

// Whether two full paths name the same place as this system compares names: exactly on Linux;
// on Windows without regard to letter case, either slash a separator.
[[nodiscard]] bool SamePath(std::string_view ALeft, std::string_view ARight);

// What a path names, as the wizard must know it before it locks and copies a file that the user
// chose: only a regular file is a database.
enum class TFileKind { Missing, Regular, Directory, Device, Pipe, Socket, Other };

struct TFileFacts {
  TFileKind Kind = TFileKind::Missing;
  // The file itself, every symbolic link (Windows: every reparse point that links) resolved, in
  // the form the user knows (C:\..., \\server\share\...), UTF-8 like every path here; empty when
  // missing.
  std::string RealPath;
  std::uint64_t LinkCount = 0;  // names the file has (hard links)
  std::uint64_t Size = 0;       // of a regular file; 0 for anything else
  // The system's code when the path could not be looked at (Kind is then Missing): ENOENT or
  // ERROR_FILE_NOT_FOUND when nothing bears that name, or what kept it from being looked at.
  int Error = 0;
};

// What APath names, looked at without opening it for reading: a named pipe or a device is never
// read from or waited on. On Windows a name in the pipe namespace (\\.\pipe\...) is not even
// opened, as opening one connects to its server: it is a Pipe whether or not the pipe exists;
// nor is a reserved device name (NUL, CON, COM1), which is a Device.
[[nodiscard]] TFileFacts InspectFile(const std::string& APath);

// Bytes that this user may still write in the volume holding AFolder; none when it cannot be
// told.
[[nodiscard]] std::optional<std::uint64_t> FreeSpaceOf(const std::string& AFolder);

// Whether a system error code says the volume is full (ENOSPC, EDQUOT; ERROR_DISK_FULL,
// ERROR_HANDLE_DISK_FULL).
[[nodiscard]] bool IsNoRoomError(int AError);

// Whether a system error code says that nothing bears a name (ENOENT, ENOTDIR;
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND): any other code of a look leaves it untold.
[[nodiscard]] bool IsNotFoundError(int AError);

// Whether AFacts say for certain that nothing bears the name looked at: not when the look failed.
[[nodiscard]] inline bool IsMissing(const TFileFacts& AFacts) {
  return AFacts.Kind == TFileKind::Missing && IsNotFoundError(AFacts.Error);
}

// The first ACount bytes of the regular file APath (all of it when shorter); none, with AError
// set, when it cannot be opened or is not a regular file (then with the code the file
// operations give such a path, see TFileOperations). Never blocks on a pipe or a device.
[[nodiscard]] std::optional<std::string> ReadFileStart(const std::string& APath, std::size_t ACount, int& AError);

// What keeps this process from writing somewhere, for a refusal that names it: the file or
// folder, its owner's and group's names (their numbers where the system has no names) and its
// permission bits.
struct TWriteRefusal {
  std::string Path;
  std::string Owner;
  std::string Group;
  unsigned Mode = 0;
};

// None when this process may write the existing file APath. Judged by the file's permission bits
// against the process's effective user and groups; always none on Windows, whose access rules
// the open itself reports.
[[nodiscard]] std::optional<TWriteRefusal> FindFileWriteRefusal(const std::string& APath);

// None when this process may make and write files in the folder AFolder, or, where that does not
// exist yet, make it in the nearest folder above it that does. As above.
[[nodiscard]] std::optional<TWriteRefusal> FindFolderWriteRefusal(const std::string& AFolder);

// The name of the user who owns APath (a number where the system has no name); none when it
// cannot be told, and always on Windows.
[[nodiscard]] std::optional<std::string> FileOwnerName(const std::string& APath);

// The name of the user this process acts as (its number where the system has no name).
[[nodiscard]] std::string EffectiveUserName();

}  // namespace platform
