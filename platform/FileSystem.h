#pragma once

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

}  // namespace platform
