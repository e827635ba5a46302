#pragma once

#include <string>
#include <string_view>

// The telephone system's side of the password scrambling: it decodes what a
// client sends in a login frame or a call-list request and compares it with
// its own password. Written apart from the program's scrambler on purpose, so
// a fault in either shows up as a refused login.
namespace linnet::pbxsim {

std::string SystemScramble(std::string_view plain);
std::string SystemUnscramble(std::string_view scrambled);

// True when `received` (a scrambled password off the wire) stands for
// `configured`. The decode is lossy for passwords longer than 20 characters,
// so a received text that equals the scrambled configured password is also
// accepted.
bool PasswordMatches(std::string_view received, std::string_view configured);

}  // namespace linnet::pbxsim
