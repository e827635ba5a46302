// IpAddress::parse on any text; a valid address formats back to itself.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "shell/ip_address.h"

using namespace linnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const IpAddress address = IpAddress::parse(text);
  if (!address.valid) {
    fuzz::Require(address.value == 0, "a failed parse left a number");
    return 0;
  }
  const std::string formatted = address.format();
  fuzz::Require(formatted.size() >= 7 && formatted.size() <= 15, "a malformed dotted text");
  const IpAddress again = IpAddress::parse(formatted);
  fuzz::Require(again.valid && again.value == address.value, "format and parse disagree");
  return 0;
}
