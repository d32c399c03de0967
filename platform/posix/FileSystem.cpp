/*
 * Answers questions about files, folders and volumes on a POSIX system through stat, statfs,
 * statvfs, access checks and the password and group databases. Each function stands alone: it
 * takes a path and gives back a fact, or reports failure through an empty optional, an error field
 * or a fallback value. Paths are compared and joined as bytes, with no normalising. A target that
 * does not exist yet is judged by its folder (GetDriveKind) or by its nearest existing ancestor
 * (FindFolderWriteRefusal).
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/posix/FileHandle.h"

namespace platform {
namespace {

// Values of statfs's f_type for the file systems GetDriveKind sorts into kinds; any value not
// listed here counts as Fixed.
constexpr long Iso9660Magic = 0x9660;
constexpr long UdfMagic = 0x15013346;
constexpr long TmpfsMagic = 0x01021994;
constexpr long RamfsMagic = static_cast<long>(0x858458f6);
constexpr long NfsMagic = 0x6969;
constexpr long SmbMagic = 0x517B;
constexpr long Smb2Magic = static_cast<long>(0xFE534D42);
constexpr long CifsMagic = static_cast<long>(0xFF534D42);
constexpr long FuseMagic = 0x65735546;

// The folder part of a path: the volume of a file that does not exist yet is its folder's.
std::string FolderOf(const std::string& APath) {
  // Example: "a/b.fdb" gives "a", "/b.fdb" gives "/" and "b.fdb" gives "."; the last slash is
  // dropped, unlike in SplitPath's Folder.
  const auto Slash = APath.find_last_of('/');
  if (Slash == std::string::npos) {
    return ".";
  }
  return Slash == 0 ? "/" : APath.substr(0, Slash);
}

}  // namespace

TDriveKind GetDriveKind(const std::string& APath) {
  struct statfs Info {};
  // statfs is asked about the folder rather than the path, so a file still to be created is placed
  // on the volume it would land on. A missing folder gives NoRootDir; any other failure gives
  // Unknown.
  if (statfs(FolderOf(APath).c_str(), &Info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? TDriveKind::NoRootDir : TDriveKind::Unknown;
  }
  switch (static_cast<long>(Info.f_type)) {
    case Iso9660Magic:
    case UdfMagic:
      return TDriveKind::CdRom;
    case TmpfsMagic:
    case RamfsMagic:
      return TDriveKind::RamDisk;
    case NfsMagic:
    case SmbMagic:
    case Smb2Magic:
    case CifsMagic:
    case FuseMagic:
      return TDriveKind::Remote;
    default:
      return TDriveKind::Fixed;
  }
}

bool FileExists(const std::string& APath) {
  struct stat Info {};
  // stat follows links, so a link to a file counts and a dangling link does not. Only folders are
  // left out, so a pipe or a device counts as an existing file.
  return stat(APath.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

// Counts bytes, not characters, so a name in a multibyte encoding reaches NAME_MAX sooner.
bool FitsInFileName(std::string_view AName) { return AName.size() <= NAME_MAX; }

std::vector<std::string> FileNamesIn(const std::string& AFolder) {
  std::vector<std::string> Names;
  struct TFolderCloser {
    void operator()(DIR* AFolder) const noexcept { ::closedir(AFolder); }
  };
  const std::unique_ptr<DIR, TFolderCloser> Folder(::opendir(AFolder.empty() ? "." : AFolder.c_str()));
  // A folder that cannot be opened gives an empty list, the same as a folder with no files.
  if (!Folder) {
    return Names;
  }
  while (const dirent* Entry = ::readdir(Folder.get())) {
    struct stat Info {};
    // AFolder is joined to each name with no separator added, so it must be empty or end in '/',
    // as SplitPath's Folder does. lstat keeps links, folders and the "." and ".." entries out of
    // the list.
    if (::lstat((AFolder + Entry->d_name).c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
      Names.emplace_back(Entry->d_name);
    }
  }
  return Names;
}

// Compares byte for byte: "a//b" and "a/b", or two names that differ only in case, are different
// paths, and no link is resolved.
bool SamePath(std::string_view ALeft, std::string_view ARight) { return ALeft == ARight; }

TFileFacts InspectFile(const std::string& APath) {
  TFileFacts Facts;
  // realpath only reads links and folders: it opens nothing that the path names.
  const std::unique_ptr<char, decltype(&std::free)> Real(::realpath(APath.c_str(), nullptr), &std::free);
  struct stat Info {};
  // Either failure leaves errno set by the call that failed. Facts then holds only Error, and
  // every other field keeps its default.
  if (!Real || ::stat(Real.get(), &Info) != 0) {
    Facts.Error = errno;
    return Facts;
  }
  Facts.RealPath = Real.get();
  // More than one link means the same file can also be reached under other names.
  Facts.LinkCount = Info.st_nlink;
  if (S_ISREG(Info.st_mode)) {
    Facts.Kind = TFileKind::Regular;
    // Size is filled in for regular files only.
    Facts.Size = static_cast<std::uint64_t>(Info.st_size);
  } else if (S_ISDIR(Info.st_mode)) {
    Facts.Kind = TFileKind::Directory;
  } else if (S_ISCHR(Info.st_mode) || S_ISBLK(Info.st_mode)) {
    Facts.Kind = TFileKind::Device;
  } else if (S_ISFIFO(Info.st_mode)) {
    Facts.Kind = TFileKind::Pipe;
  } else if (S_ISSOCK(Info.st_mode)) {
    Facts.Kind = TFileKind::Socket;
  } else {
    Facts.Kind = TFileKind::Other;
  }
  return Facts;
}

std::optional<std::uint64_t> FreeSpaceOf(const std::string& AFolder) {
  struct statvfs Info {};
  // An empty folder means the current one. A failing statvfs gives no value rather than zero.
  // Example: 1000 available blocks of 4096 bytes give 4 096 000.
  if (::statvfs(AFolder.empty() ? "." : AFolder.c_str(), &Info) != 0) {
    return std::nullopt;
  }
  // f_bavail leaves out what is kept for root alone: the room of an ordinary user.
  return std::uint64_t{Info.f_bavail} * Info.f_frsize;
}

// A user's exhausted quota counts the same as a full volume.
bool IsNoRoomError(int AError) { return AError == ENOSPC || AError == EDQUOT; }

// ENOTDIR means a part of the path that should be a folder is a file, so the file cannot be there
// either.
bool IsNotFoundError(int AError) { return AError == ENOENT || AError == ENOTDIR; }

std::optional<std::string> ReadFileStart(const std::string& APath, std::size_t ACount, int& AError) {
  struct stat Info {};
  const posix::TFileHandle File = posix::OpenRegularFile(APath, Info, AError);
  if (!File.IsOpen()) {
    return std::nullopt;
  }
  // No more than the file holds: ACount may be a bound rather than a size.
  const auto Length = std::min<std::uint64_t>(ACount, static_cast<std::uint64_t>(Info.st_size));
  // Example: ACount 100 on a 12-byte file gives a 12-byte buffer. The loop retries on EINTR and
  // adds up short reads. If the file shrank after the stat, it stops early at the end of the file,
  // and resize trims the rest.
  std::string Start(static_cast<std::size_t>(Length), '\0');
  std::size_t Read = 0;
  while (Read < Start.size()) {
    const ssize_t Got = ::read(File.Get(), Start.data() + Read, Start.size() - Read);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got < 0) {
      AError = errno;
      return std::nullopt;
    }
    if (Got == 0) {
      break;
    }
    Read += static_cast<std::size_t>(Got);
  }
  Start.resize(Read);
  return Start;
}

namespace {

std::string UserNameOf(uid_t AUser) {
  // The buffer holds the entry's strings. Any failure, including an entry larger than the buffer,
  // or no entry at all, gives the number as text, for example "1001".
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Found = nullptr;
  if (::getpwuid_r(AUser, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
    return Found->pw_name;
  }
  return std::to_string(AUser);
}

std::string GroupNameOf(gid_t AGroup) {
  std::vector<char> Buffer(16384);
  group Entry{};
  group* Found = nullptr;
  if (::getgrgid_r(AGroup, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
    return Found->gr_name;
  }
  return std::to_string(AGroup);
}

// None when the process may do AAccess on APath, which exists; what refuses it otherwise.
std::optional<TWriteRefusal> RefusalOf(const std::string& APath, int AAccess) {
  // AT_EACCESS checks the effective user and group, the ones an open would use, rather than the
  // real ones.
  if (::faccessat(AT_FDCWD, APath.c_str(), AAccess, AT_EACCESS) == 0) {
    return std::nullopt;
  }
  struct stat Info {};
  if (errno != EACCES && errno != EROFS) {
    return std::nullopt;  // not a question of rights: the step that uses the path reports it
  }
  // Only EACCES and EROFS become a refusal. The owner, group and permission bits are read
  // afterwards, and a failing stat gives no refusal.
  if (::stat(APath.c_str(), &Info) != 0) {
    return std::nullopt;
  }
  // The mode keeps the permission, set-id and sticky bits, for example 0640.
  return TWriteRefusal{APath, UserNameOf(Info.st_uid), GroupNameOf(Info.st_gid),
                       static_cast<unsigned>(Info.st_mode & 07777)};
}

}  // namespace

// Refused when either reading or writing is denied.
std::optional<TWriteRefusal> FindFileWriteRefusal(const std::string& APath) { return RefusalOf(APath, R_OK | W_OK); }

std::optional<TWriteRefusal> FindFolderWriteRefusal(const std::string& AFolder) {
  std::string Folder = AFolder;
  // Trailing slashes are removed, except a lone "/": "/data/new//" becomes "/data/new".
  while (Folder.size() > 1 && Folder.back() == '/') {
    Folder.pop_back();
  }
  struct stat Info {};
  // Not there yet: whoever makes it needs the rights in the folder above.
  while (::stat(Folder.c_str(), &Info) != 0 && errno == ENOENT && Folder.find('/') != std::string::npos) {
    // Example: with only "/data" present, "/data/new/sub" climbs to "/data/new" and then to
    // "/data". A relative name with no slash left stops the climb and is checked as it is; if it
    // is missing, the error is ENOENT and no refusal is given.
    const auto Slash = Folder.rfind('/');
    Folder = Slash == 0 ? std::string("/") : Folder.substr(0, Slash);
  }
  // Write and search rights on a folder are what adding or renaming an entry in it takes.
  return RefusalOf(Folder, W_OK | X_OK);
}

std::optional<std::string> FileOwnerName(const std::string& APath) {
  struct stat Info {};
  if (::stat(APath.c_str(), &Info) != 0) {
    return std::nullopt;
  }
  return UserNameOf(Info.st_uid);
}

// The effective user is the one that RefusalOf's access checks use.
std::string EffectiveUserName() { return UserNameOf(::geteuid()); }

}  // namespace platform
