#include "calls/call_key.h"

#include <cstdio>

namespace linnet {

std::string CallKey::Text() const {
  char text[40];
  // The sibling application reads the numbers as signed, as the system wrote them.
  std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(idFirst),
                static_cast<int>(idSecond), idFlag ? 1 : 0);
  return text;
}

}  // namespace linnet
