#include "shell/ip_address.h"

#include <cstdio>
#include <cstdlib>

namespace linnet {

IpAddress IpAddress::parse(const std::string& text) {
  IpAddress result;
  const char* cursor = text.c_str();
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // strtoul with base 0: white space, a sign, "0x" hex and "0" octal; no digits
    // reads as 0 and consumes nothing. A negative number wraps above 255.
    char* end = nullptr;
    unsigned long number = std::strtoul(cursor, &end, 0);
    if (number > 255) return result;
    cursor = end;
    if (i < 3) {
      if (*cursor != '.') return result;
      ++cursor;
    }
    value = (value << 8) | static_cast<uint32_t>(number);
  }
  // Whatever follows the fourth number is ignored.
  result.value = value;
  result.valid = true;
  return result;
}

std::string IpAddress::format() const {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (value >> 24) & 0xFFu, (value >> 16) & 0xFFu,
                (value >> 8) & 0xFFu, value & 0xFFu);
  return text;
}

}  // namespace linnet
