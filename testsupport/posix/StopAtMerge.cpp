// A library preloaded (LD_PRELOAD) into `nbackup -N` to leave a database in the state a crash in
// the middle of ending a physical backup leaves it: the engine first writes the header page with
// the merge state to the database file and only then copies the difference file's pages back.
// The moment that header write has returned, the process is killed as a power cut or `kill -9`
// would end it, so the file holds exactly what the engine itself wrote: the merge state, none of
// the merged pages, and the difference file beside it. The database file is the one that
// DBUPDATE_STOP_AT_MERGE names; without it nothing is stopped.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The header page as the engine writes it: page type 1 at byte 0, flags at byte 42; the bits
// 0x0C00 of the flags hold the physical-backup state, 0x0800 meaning "merging".
constexpr std::size_t FlagsOffset = 42;
constexpr std::uint16_t BackupStateMask = 0x0C00;
constexpr std::uint16_t MergeState = 0x0800;

std::string ResolvedPath(const std::string& APath) {
  char Resolved[PATH_MAX];
  return ::realpath(APath.c_str(), Resolved) != nullptr ? std::string(Resolved) : std::string();
}

const std::string& DatabaseFile() {
  static const std::string Path = [] {
    const char* Named = std::getenv("DBUPDATE_STOP_AT_MERGE");
    return Named != nullptr ? ResolvedPath(Named) : std::string();
  }();
  return Path;
}

bool IsDatabaseFile(int AFile) {
  if (DatabaseFile().empty()) {
    return false;
  }
  std::string Target(PATH_MAX, '\0');
  const ssize_t Length =
      ::readlink(("/proc/self/fd/" + std::to_string(AFile)).c_str(), Target.data(), Target.size());
  return Length > 0 && Target.substr(0, static_cast<std::size_t>(Length)) == DatabaseFile();
}

bool IsMergeHeader(const void* AData, std::size_t ASize, off_t AOffset) {
  if (AOffset != 0 || ASize < FlagsOffset + 2) {
    return false;
  }
  const auto* Bytes = static_cast<const unsigned char*>(AData);
  const auto Flags = static_cast<std::uint16_t>(Bytes[FlagsOffset] | Bytes[FlagsOffset + 1] << 8);
  return Bytes[0] == 1 && (Flags & BackupStateMask) == MergeState;
}

void StopAfter(int AFile, const void* AData, std::size_t ASize, off_t AOffset, ssize_t AWritten) {
  if (AWritten == static_cast<ssize_t>(ASize) && IsMergeHeader(AData, ASize, AOffset) &&
      IsDatabaseFile(AFile)) {
    ::raise(SIGKILL);
  }
}

template <typename TFunction>
TFunction* Next(const char* AName) {
  return reinterpret_cast<TFunction*>(::dlsym(RTLD_NEXT, AName));
}

}  // namespace

extern "C" {

ssize_t pwrite(int AFile, const void* AData, size_t ASize, off_t AOffset) {
  static auto* const Real = Next<decltype(::pwrite)>("pwrite");
  const ssize_t Written = Real(AFile, AData, ASize, AOffset);
  StopAfter(AFile, AData, ASize, AOffset, Written);
  return Written;
}

ssize_t pwrite64(int AFile, const void* AData, size_t ASize, off64_t AOffset) {
  static auto* const Real = Next<decltype(::pwrite64)>("pwrite64");
  const ssize_t Written = Real(AFile, AData, ASize, AOffset);
  StopAfter(AFile, AData, ASize, static_cast<off_t>(AOffset), Written);
  return Written;
}

}  // extern "C"
