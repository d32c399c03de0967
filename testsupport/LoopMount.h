#pragma once

#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace testsupport {

// A file system of a test's own, so that a test can reach what the system does on a file system
// the machine's own disks may not have: made by a command on a sparse image and mounted through a
// loop device, or a tmpfs. Unmounted when the object goes. Mounting needs root; where it cannot be
// had, the object says why, for the test to skip. The POSIX build's tests only.
class TLoopMount {
public:
  // AMake is the command that makes the file system on an image, whose path it gets last; empty
  // for a tmpfs of ATmpfsMegabytes.
  explicit TLoopMount(std::vector<std::string> AMake, unsigned ATmpfsMegabytes = 64);
  ~TLoopMount();
  TLoopMount(const TLoopMount&) = delete;
  TLoopMount& operator=(const TLoopMount&) = delete;

  [[nodiscard]] bool Mounted() const { return FMounted; }
  // Why the file system is not mounted; empty when it is.
  [[nodiscard]] const std::string& WhyNot() const { return FWhyNot; }
  // The folder the file system is mounted on.
  [[nodiscard]] std::string Path() const { return FWork.File("mounted"); }
  // Unmounts it now: what umount said when it failed, else nothing.
  [[nodiscard]] std::string Unmount();

private:
  TTempFolder FWork;  // the image and the mount point
  bool FMounted = false;
  std::string FWhyNot;
};

}  // namespace testsupport
