// Writes a small file the way the run record is written and stops for good just before the
// rename that would give it its name, for a test to end the program there:
// record_child TARGET MARKER. Makes the file MARKER once it has stopped.
#include "platform/win/WindowsApi.h"

#include <cstdio>
#include <cstdlib>

#include "platform/FileOperations.h"

// The slots of the program's import table through which every call of these functions goes.
extern "C" decltype(&MoveFileExW) __imp_MoveFileExW;                                // NOLINT: the linker's name
extern "C" decltype(&SetFileInformationByHandle) __imp_SetFileInformationByHandle;  // NOLINT: the linker's name

namespace {

// The marker is the program's second argument, read where the C library keeps them: the import
// table's caller hands over nothing else.
void StopForGood() {
  if (std::FILE* File = std::fopen(__argv[2], "w")) {
    std::fclose(File);
  }
  Sleep(INFINITE);
}

BOOL WINAPI StopBeforeMove(LPCWSTR /*AFrom*/, LPCWSTR /*ATo*/, DWORD /*AFlags*/) {
  StopForGood();
  return FALSE;
}

// A rename through the open file stops; any other change goes to the system's own function.
BOOL WINAPI StopBeforeRename(HANDLE AFile, FILE_INFO_BY_HANDLE_CLASS AClass, LPVOID AInfo, DWORD ASize) {
  if (AClass == FileRenameInfo) {
    StopForGood();
  }
  const FARPROC System = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetFileInformationByHandle");
  return reinterpret_cast<decltype(&SetFileInformationByHandle)>(reinterpret_cast<void (*)()>(System))(
      AFile, AClass, AInfo, ASize);
}

template <typename TFunction>
bool Replace(TFunction*& ASlot, TFunction* AReplacement) {
  DWORD OldProtection = 0;
  if (!VirtualProtect(&ASlot, sizeof ASlot, PAGE_READWRITE, &OldProtection)) {
    return false;
  }
  ASlot = AReplacement;
  VirtualProtect(&ASlot, sizeof ASlot, OldProtection, &OldProtection);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: record_child TARGET MARKER\n", stderr);
    return 2;
  }
  if (!Replace(__imp_MoveFileExW, &StopBeforeMove) ||
      !Replace(__imp_SetFileInformationByHandle, &StopBeforeRename)) {
    return 3;
  }
  platform::TSystemFileOperations Files;
  return Files.WriteFileReplacing(argv[1], "kvorn_2014705_20309.tmp").Succeeded() ? 0 : 1;
}
