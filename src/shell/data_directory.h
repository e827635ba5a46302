#pragma once

#include <string>

// The folder of installed data (help files): $LINNET_DATA_DIR, else the build tree's
// share/linnet when the program runs from the build tree, else <prefix>/share/linnet.
namespace linnet {

std::string DataDirectory();

// The running program's full path (empty when it cannot be told).
std::string ExecutablePath();

}  // namespace linnet
