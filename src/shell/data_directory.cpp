#include "shell/data_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace linnet {

std::string ExecutablePath() {
  char path[PATH_MAX + 1];
  ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::string DataDirectory() {
  if (const char* explicitDir = std::getenv("LINNET_DATA_DIR"); explicitDir && *explicitDir) {
    return explicitDir;
  }
  // A program started from the build tree uses the tree's copy of the data.
  std::string buildRoot = LINNET_BUILD_ROOT "/";
  if (ExecutablePath().compare(0, buildRoot.size(), buildRoot) == 0) return LINNET_BUILD_DATA_DIR;
  return LINNET_INSTALL_DATA_DIR;
}

}  // namespace linnet
