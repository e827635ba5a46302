/*
 * Parses a decimal port with no sign or blanks, and rejects as soon as the running value passes
 * 65535, so a long digit string cannot overflow.
 */
#include "base/port_text.h"

namespace linnet {

std::optional<uint16_t> ParsePort(std::string_view text, PortZero zero) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0 && zero == PortZero::Refused) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace linnet
