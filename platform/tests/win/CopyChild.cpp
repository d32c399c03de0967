// Copies a file slowly, for a test to end the program in the middle of the copy:
// copy_child SOURCE TARGET MARKER. Makes the file MARKER once the copy is under way.
#include "platform/win/WindowsApi.h"

#include <cstdio>
#include <string>

#include "platform/FileOperations.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: copy_child SOURCE TARGET MARKER\n", stderr);
    return 2;
  }
  platform::TSystemFileOperations Files;
  bool Marked = false;
  const platform::TFileResult Result =
      Files.CopyFileNoReplace(argv[1], argv[2], [&](std::uint64_t ACopied, std::uint64_t) {
        if (!Marked && ACopied > 0) {
          if (std::FILE* Marker = std::fopen(argv[3], "w")) {
            std::fclose(Marker);
          }
          Marked = true;
        }
        Sleep(200);
      });
  return Result.Succeeded() ? 0 : 1;
}
