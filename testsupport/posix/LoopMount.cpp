#include "testsupport/LoopMount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "testsupport/FileBytes.h"
#include "testsupport/Process.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Large enough for every file system made here (XFS wants 300 MB), and sparse: it takes no room
// until written.
constexpr std::uintmax_t ImageSize = std::uintmax_t{320} << 20;

// Runs a system tool, found where the system keeps them (root's PATH may lack them); its exit
// code, or -1 when it did not run. What it said goes to AOutput.
int RunTool(std::vector<std::string> AArguments, const std::string& AOutput) {
  for (const char* Folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    if (fs::exists(Folder + AArguments.front())) {
      AArguments.front() = Folder + AArguments.front();
      break;
    }
  }
  const int Status = RunProgram(AArguments, "/dev/null", AOutput);
  return Status >= 0 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

}  // namespace

TLoopMount::TLoopMount(std::vector<std::string> AMake, unsigned ATmpfsMegabytes) {
  if (::geteuid() != 0) {
    FWhyNot = "mounting a file system on a loop device needs root";
    return;
  }
  fs::create_directory(Path());
  const std::string Said = FWork.File("said.txt");
  std::vector<std::string> Mount = {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(ATmpfsMegabytes) + "m",
                                    "tmpfs", Path()};
  if (!AMake.empty()) {
    const std::string Image = FWork.File("image");
    WriteFileBytes(Image, "");
    fs::resize_file(Image, ImageSize);
    AMake.push_back(Image);
    if (RunTool(AMake, Said) != 0) {
      FWhyNot = "cannot make the file system (" + AMake.front() + "): " + ReadFileBytes(Said);
      return;
    }
    Mount = {"mount", "-o", "loop", Image, Path()};
  }
  if (RunTool(Mount, Said) != 0) {
    FWhyNot = "cannot mount the file system here: " + ReadFileBytes(Said);
    return;
  }
  FMounted = true;
}

TLoopMount::~TLoopMount() { (void)Unmount(); }

std::string TLoopMount::Unmount() {
  if (!FMounted) {
    return {};
  }
  const std::string Said = FWork.File("umount.txt");
  if (RunTool({"umount", Path()}, Said) != 0) {
    return "umount failed: " + ReadFileBytes(Said);
  }
  FMounted = false;
  return {};
}

}  // namespace testsupport
