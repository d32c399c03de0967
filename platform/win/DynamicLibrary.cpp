#include "platform/DynamicLibrary.h"

#include <array>

#include "platform/win/WindowsApi.h"

#include "platform/win/WideText.h"

namespace platform {

void TDynamicLibrary::TCloser::operator()(void* AHandle) const noexcept {
  if (AHandle != nullptr) {
    FreeLibrary(static_cast<HMODULE>(AHandle));
  }
}

namespace {

bool HasFolder(const std::string& AFileName) {
  return AFileName.find_first_of("\\/:") != std::string::npos;
}

TDynamicLibrary::TLoadFailure FailureOf(DWORD AError, const std::wstring& AFileName, bool AHasFolder) {
  using TLoadFailure = TDynamicLibrary::TLoadFailure;
  switch (AError) {
    case ERROR_BAD_EXE_FORMAT:
      return TLoadFailure::OtherBitness;
    case ERROR_MOD_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      // The same code for the file and for a library it needs: only a file at a known place
      // tells them apart.
      return AHasFolder && GetFileAttributesW(AFileName.c_str()) != INVALID_FILE_ATTRIBUTES
                 ? TLoadFailure::DependencyMissing
                 : TLoadFailure::NotFound;
    default:
      return TLoadFailure::DependencyMissing;
  }
}

}  // namespace

TDynamicLibrary TDynamicLibrary::Load(const std::string& AFileName) {
  TDynamicLibrary Library;
  Library.FFileName = AFileName;
  const std::wstring Name = win::WidenUtf8(AFileName);
  const bool WithFolder = HasFolder(AFileName);
  // A library planted in the folder the user happens to work in is never taken: a DLL directory
  // takes the current folder's place in the search. The system folder, searched anyway, adds
  // nothing; an empty one would do on Windows, but Wine reads it as none and keeps the current
  // folder, and LOAD_LIBRARY_SEARCH_DEFAULT_DIRS would leave out PATH as well.
  if (!WithFolder) {
    std::array<wchar_t, MAX_PATH> System{};
    const UINT Length = GetSystemDirectoryW(System.data(), static_cast<UINT>(System.size()));
    if (Length > 0 && Length < System.size()) {
      SetDllDirectoryW(System.data());
    }
  }
  // No message box of the system when the library is missing or broken: the caller decides.
  const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE Handle = WithFolder ? LoadLibraryExW(Name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                              : LoadLibraryW(Name.c_str());
  const DWORD Error = GetLastError();
  SetErrorMode(OldMode);
  if (Handle != nullptr) {
    Library.FHandle = std::shared_ptr<void>(static_cast<void*>(Handle), TCloser{});
  } else {
    Library.FFailure = FailureOf(Error, Name, WithFolder);
  }
  return Library;
}

void* TDynamicLibrary::FindSymbol(const char* AName) const {
  if (!FHandle) {
    return nullptr;
  }
  // FARPROC is a function pointer; callers cast the address to the function's own type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(FHandle.get()), AName));
}

}  // namespace platform
