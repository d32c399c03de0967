#include "platform/FileSystem.h"

#include "platform/win/WindowsApi.h"

#include <algorithm>
#include <string_view>

#include "platform/CaseFold.h"
#include "platform/FileOperations.h"
#include "platform/win/FileHandle.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

// The folder that holds APath: the volume of a file that does not exist yet is its folder's.
std::wstring FolderOf(const std::string& APath) {
  const std::string Folder = SplitPath(APath).Folder;
  return win::WidenToSystemPath(Folder.empty() ? std::string(".\\") : Folder);
}

bool IsFolder(const std::wstring& APath) {
  const DWORD Attributes = GetFileAttributesW(APath.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool StartsWithNoCase(std::wstring_view AText, std::wstring_view AStart) {
  return AText.size() >= AStart.size() &&
         CompareStringOrdinal(AText.data(), static_cast<int>(AStart.size()), AStart.data(),
                              static_cast<int>(AStart.size()), TRUE) == CSTR_EQUAL;
}

constexpr std::wstring_view ExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view ExtendedUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

// A path as the user knows it: \\?\C:\... as C:\..., \\?\UNC\server\... as \\server\...; a
// volume without a drive letter keeps its prefix, as it has no other name.
std::wstring WithoutExtendedPrefix(const std::wstring& APath) {
  if (StartsWithNoCase(APath, ExtendedUncPrefix)) {
    return L"\\\\" + APath.substr(ExtendedUncPrefix.size());
  }
  const std::wstring_view Rest = std::wstring_view(APath).substr(std::min(APath.size(), ExtendedPrefix.size()));
  if (APath.starts_with(ExtendedPrefix) && Rest.size() >= 2 && Rest[1] == L':') {
    return std::wstring(Rest);
  }
  return APath;
}

// The path of the open file itself, every link on the way resolved; empty when the system does
// not tell (a device).
std::string FinalPathOf(HANDLE AFile) {
  for (const DWORD VolumeName : {DWORD{VOLUME_NAME_DOS}, DWORD{VOLUME_NAME_GUID}}) {
    std::wstring Path(MAX_PATH, L'\0');
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      const DWORD Length = GetFinalPathNameByHandleW(AFile, Path.data(), static_cast<DWORD>(Path.size()),
                                                     FILE_NAME_NORMALIZED | VolumeName);
      if (Length == 0) {
        break;
      }
      if (Length < Path.size()) {
        Path.resize(Length);
        return win::NarrowToUtf8(WithoutExtendedPrefix(Path));
      }
      Path.resize(Length);  // too short: the length asked for, ending null included
    }
  }
  return {};
}

}  // namespace

TDriveKind GetDriveKind(const std::string& APath) {
  const std::wstring Folder = FolderOf(APath);
  // GetVolumePathNameW answers for folders that do not exist too, with the volume of the part
  // that does; the wizard must hear that the folder is missing.
  if (!IsFolder(Folder)) {
    return TDriveKind::NoRootDir;
  }
  wchar_t Volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(Folder.c_str(), Volume, MAX_PATH + 1)) {
    return TDriveKind::Unknown;
  }
  switch (GetDriveTypeW(Volume)) {
    case DRIVE_NO_ROOT_DIR:
      return TDriveKind::NoRootDir;
    case DRIVE_REMOVABLE:
      return TDriveKind::Removable;
    case DRIVE_FIXED:
      return TDriveKind::Fixed;
    case DRIVE_REMOTE:
      return TDriveKind::Remote;
    case DRIVE_CDROM:
      return TDriveKind::CdRom;
    case DRIVE_RAMDISK:
      return TDriveKind::RamDisk;
    default:
      return TDriveKind::Unknown;
  }
}

bool FileExists(const std::string& APath) {
  const std::wstring Path = win::WidenToSystemPath(APath);
  const DWORD Attributes = GetFileAttributesW(Path.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) {
    return (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  // A file another process holds open without sharing can refuse its attributes; its folder's
  // listing still shows it. A wildcard in the name must not match some other file.
  if (SplitPath(APath).FileName.find_first_of("*?") != std::string::npos) {
    return false;
  }
  WIN32_FIND_DATAW Found{};
  HANDLE Search = FindFirstFileW(Path.c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(Search);
  return (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> FileNamesIn(const std::string& AFolder) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Found{};
  HANDLE Search = FindFirstFileW(win::WidenToSystemPath(AFolder + "*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) {
    return Names;
  }
  do {
    if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Names.push_back(win::NarrowToUtf8(Found.cFileName));
    }
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  return Names;
}

// The longest name NTFS, FAT and ReFS take, in UTF-16 units.
bool FitsInFileName(std::string_view AName) { return win::WidenUtf8(AName).size() <= 255; }

bool SamePath(std::string_view ALeft, std::string_view ARight) {
  const auto Slashes = [](std::string_view APath) {
    std::string Path(APath);
    std::replace(Path.begin(), Path.end(), '/', '\\');
    return Path;
  };
  return SameTextIgnoringCase(Slashes(ALeft), Slashes(ARight));
}

TFileFacts InspectFile(const std::string& APath) {
  TFileFacts Facts;
  const std::wstring Path = win::WidenToSystemPath(APath);
  // The system's own reading of the name: a DOS device's name (NUL, CON, COM1) becomes \\.\NAME.
  std::wstring Resolved = Path;
  if (!Path.starts_with(ExtendedPrefix) && !Path.starts_with(DevicePrefix)) {
    if (std::wstring Full = win::FullPathOf(Path); !Full.empty()) {
      Resolved = std::move(Full);
    }
  }
  // Opening a pipe connects to its server; and some devices (CON) open only for reading or
  // writing. Their names tell what they are.
  if (StartsWithNoCase(Resolved, L"\\\\.\\pipe\\") || StartsWithNoCase(Resolved, L"\\\\?\\pipe\\")) {
    Facts.Kind = TFileKind::Pipe;
  } else if (!Path.starts_with(DevicePrefix) && Resolved.starts_with(DevicePrefix)) {
    Facts.Kind = TFileKind::Device;
  }
  if (Facts.Kind != TFileKind::Missing) {
    Facts.RealPath = win::NarrowToUtf8(Resolved);
    return Facts;
  }
  // No access to the contents: the open reads nothing and waits for nothing. The backup
  // semantics let a folder open too; links are followed to the file itself.
  const win::THandle File(CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!File.IsOpen()) {
    Facts.Error = static_cast<int>(GetLastError());
    return Facts;
  }
  switch (GetFileType(File.Get())) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION Info{};
      if (!GetFileInformationByHandle(File.Get(), &Info)) {
        Facts.Error = static_cast<int>(GetLastError());
        return Facts;
      }
      Facts.LinkCount = Info.nNumberOfLinks;
      if ((Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Facts.Kind = TFileKind::Directory;
      } else {
        Facts.Kind = TFileKind::Regular;
        Facts.Size = (std::uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow;
      }
      break;
    }
    case FILE_TYPE_CHAR:
      Facts.Kind = TFileKind::Device;
      break;
    case FILE_TYPE_PIPE:
      Facts.Kind = TFileKind::Pipe;
      break;
    default:
      Facts.Kind = TFileKind::Other;
      break;
  }
  Facts.RealPath = FinalPathOf(File.Get());
  if (Facts.RealPath.empty()) {
    Facts.RealPath = win::NarrowToUtf8(WithoutExtendedPrefix(Resolved));
  }
  return Facts;
}

std::optional<std::uint64_t> FreeSpaceOf(const std::string& AFolder) {
  std::wstring Folder = win::WidenToSystemPath(AFolder.empty() ? std::string(".") : AFolder);
  if (!Folder.ends_with(L'\\')) {
    Folder += L'\\';  // a share's root is named only with it
  }
  ULARGE_INTEGER Available{};  // to this user, within any quota
  if (!GetDiskFreeSpaceExW(Folder.c_str(), &Available, nullptr, nullptr)) {
    return std::nullopt;
  }
  return Available.QuadPart;
}

bool IsNoRoomError(int AError) { return AError == ERROR_DISK_FULL || AError == ERROR_HANDLE_DISK_FULL; }

bool IsNotFoundError(int AError) { return AError == ERROR_FILE_NOT_FOUND || AError == ERROR_PATH_NOT_FOUND; }

std::optional<std::string> ReadFileStart(const std::string& APath, std::size_t ACount, int& AError) {
  const win::THandle File =
      win::OpenRegularFile(APath, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, AError);
  LARGE_INTEGER Size{};
  if (!File.IsOpen()) {
    return std::nullopt;
  }
  if (!GetFileSizeEx(File.Get(), &Size)) {
    AError = static_cast<int>(GetLastError());
    return std::nullopt;
  }
  // No more than the file holds: ACount may be a bound rather than a size.
  const auto Length = std::min<std::uint64_t>(ACount, static_cast<std::uint64_t>(Size.QuadPart));
  std::string Start(static_cast<std::size_t>(Length), '\0');
  std::size_t Read = 0;
  while (Read < Start.size()) {
    DWORD Got = 0;
    const auto Wanted = static_cast<DWORD>(std::min<std::size_t>(Start.size() - Read, MAXDWORD));
    if (!ReadFile(File.Get(), Start.data() + Read, Wanted, &Got, nullptr)) {
      AError = static_cast<int>(GetLastError());
      return std::nullopt;
    }
    if (Got == 0) {
      break;
    }
    Read += Got;
  }
  Start.resize(Read);
  return Start;
}

// Windows' rights are access lists, which the opens themselves report.
std::optional<TWriteRefusal> FindFileWriteRefusal(const std::string& /*APath*/) { return std::nullopt; }

std::optional<TWriteRefusal> FindFolderWriteRefusal(const std::string& /*AFolder*/) { return std::nullopt; }

std::optional<std::string> FileOwnerName(const std::string& /*APath*/) { return std::nullopt; }

std::string EffectiveUserName() { return {}; }

}  // namespace platform
