#pragma once

#include <string>

// The folder of installed data (help files): $LINNET_DATA_DIR, else the build tree's
// share/linnet when the program runs from the build tree, else <prefix>/share/linnet.
namespace linnet {

std::string dataDirectory();

// The running program's full path (empty when it cannot be told).
std::string executablePath();

}  // namespace linnet
