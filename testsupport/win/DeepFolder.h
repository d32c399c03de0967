#pragma once

// A chain of folders whose path is longer than MAX_PATH, for the tests of long paths on Windows,
// removed with the files in it when the object goes: the C library's own removal, and hence
// the temporary folder's, takes no such paths.

#include "platform/win/WindowsApi.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win/WideText.h"

namespace testsupport {

class TDeepFolder {
public:
  // Under AParent, which ends with a separator: three levels of 100 characters each.
  explicit TDeepFolder(const std::string& AParent) {
    std::string Folder = AParent;
    for (const char Letter : {'a', 'b', 'c'}) {
      Folder += std::string(100, Letter) + "\\";
      if (!CreateDirectoryW(platform::win::WidenToSystemPath(Folder).c_str(), nullptr)) {
        throw std::runtime_error("the deep folder cannot be made: error " + std::to_string(GetLastError()));
      }
      FFolders.push_back(Folder);
    }
  }
  ~TDeepFolder() {
    for (auto Folder = FFolders.rbegin(); Folder != FFolders.rend(); ++Folder) {
      for (const std::string& Name : platform::FileNamesIn(*Folder)) {
        DeleteFileW(platform::win::WidenToSystemPath(*Folder + Name).c_str());
      }
      RemoveDirectoryW(platform::win::WidenToSystemPath(*Folder).c_str());
    }
  }
  TDeepFolder(const TDeepFolder&) = delete;
  TDeepFolder& operator=(const TDeepFolder&) = delete;

  // The innermost folder, ending with a separator.
  [[nodiscard]] const std::string& Path() const { return FFolders.back(); }

private:
  std::vector<std::string> FFolders;
};

}  // namespace testsupport
