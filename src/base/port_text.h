#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Port numbers as they are written on command lines and in the environment:
// a whole decimal number and nothing else (no sign, no blanks).
namespace linnet {

enum class PortZero {
  Refused,  // 1 to 65535: a port to send to
  Allowed,  // 0 to 65535: 0 lets a program that binds take any free port
};

// The port, or nothing when the text is not one.
std::optional<uint16_t> ParsePort(std::string_view text, PortZero zero = PortZero::Refused);

}  // namespace linnet
