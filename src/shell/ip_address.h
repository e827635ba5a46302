#pragma once

#include <cstdint>
#include <string>

// An IPv4 address as one number, first octet most significant, with a flag telling
// whether it came from a well-formed text. Used by the settings and the dialogs.
namespace linnet {

struct IpAddress {
  uint32_t value = 0;
  bool valid = false;

  IpAddress() = default;
  explicit IpAddress(uint32_t number) : value(number), valid(true) {}

  // Four numbers read as strtoul with base 0 does (so "0x0A" and "012" work), each at
  // most 255, with "." after each of the first three; trailing text is ignored. A
  // failed parse gives value 0 and valid false.
  static IpAddress parse(const std::string& text);

  // "%u.%u.%u.%u", most significant byte first.
  std::string format() const;
};

}  // namespace linnet
