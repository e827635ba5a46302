/*
 * Scrambles and unscrambles passwords with a per-position key, and accepts a received password
 * that matches the configured one in either direction.
 */
#include "system_password.h"

#include <cstdint>

namespace linnet::pbxsim {

namespace {

// The key at a position depends on how many bytes remain from there to the end.
uint8_t KeyAt(size_t length, size_t index) {
  // For a 3-character text the keys are 15, 14 and 13, so the last character gets 13.
  return static_cast<uint8_t>((length - index + 12) & 0xFF);
}

}  // namespace

std::string SystemScramble(std::string_view plain) {
  std::string out(plain);
  for (size_t i = 0; i < out.size(); ++i) {
    // Sums of 128 or more fold down by 96, so 'z' (122) with key 13 gives 135, which is stored as
    // 39.
    uint8_t v = static_cast<uint8_t>(static_cast<uint8_t>(out[i]) + KeyAt(out.size(), i));
    if (v >= 128) v = static_cast<uint8_t>(v - 96);
    out[i] = static_cast<char>(v);
  }
  return out;
}

std::string SystemUnscramble(std::string_view scrambled) {
  std::string out(scrambled);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t v = static_cast<uint8_t>(static_cast<uint8_t>(out[i]) - KeyAt(out.size(), i));
    // Undoes that fold: 39 minus 13 is 26, which is below 32, so 96 is added back and 122 results.
    if (v < 32) v = static_cast<uint8_t>(v + 96);
    out[i] = static_cast<char>(v);
  }
  return out;
}

bool PasswordMatches(std::string_view received, std::string_view configured) {
  return SystemUnscramble(received) == configured || received == SystemScramble(configured);
}

}  // namespace linnet::pbxsim
