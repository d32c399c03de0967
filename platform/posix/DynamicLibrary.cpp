/*
 * Loads a shared library with dlopen and looks up its symbols. The handle is shared by every copy
 * of the result and closed with dlclose once the last copy goes. When loading fails, Load sorts
 * the cause by dlerror's text and by whether a file exists at the given path.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace platform {

void TDynamicLibrary::TCloser::operator()(void* AHandle) const noexcept {
  if (AHandle != nullptr) {
    dlclose(AHandle);
  }
}

TDynamicLibrary TDynamicLibrary::Load(const std::string& AFileName) {
  TDynamicLibrary Library;
  Library.FFileName = AFileName;
  // RTLD_NOW resolves every symbol while loading, so an unresolved one fails here rather than at a
  // later call.
  if (void* Handle = dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    Library.FHandle = std::shared_ptr<void>(Handle, TCloser{});
  } else {
    // dlerror's text is the only place the loader says why.
    const char* Error = dlerror();
    if (Error != nullptr && std::strstr(Error, "wrong ELF class") != nullptr) {
      Library.FFailure = TLoadFailure::OtherBitness;
    } else if (AFileName.find('/') != std::string::npos && access(AFileName.c_str(), F_OK) == 0) {
      Library.FFailure = TLoadFailure::DependencyMissing;
    } else {
      Library.FFailure = TLoadFailure::NotFound;
    }
  }
  return Library;
}

void* TDynamicLibrary::FindSymbol(const char* AName) const {
  return FHandle ? dlsym(FHandle.get(), AName) : nullptr;
}

}  // namespace platform
