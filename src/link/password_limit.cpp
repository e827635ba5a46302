/*
 * Checks a password against the tighter of the two datagram limits by scrambling a copy and
 * measuring the result, the same length SendLoginFrame sends.
 */
#include "link/password_limit.h"

#include <algorithm>
#include <cstring>

#include "link/event_frame.h"
#include "link/outgoing_packet.h"
#include "link/password_scrambler.h"

namespace linnet {

namespace {

constexpr size_t kPasswordBuffer = 256;
// opcode, "mgsystem/call_list", "/", "/", NUL, "octet", NUL
constexpr size_t kCallListRequestFrame = 2 + 18 + 1 + 1 + 1 + 5 + 1;

}  // namespace

// With the tag "ln02", 256 - 29 - 4 leaves 223 bytes for the request; the smaller of that and the
// login frame's payload limit wins.
size_t ScrambledPasswordLimit(const char* clientTag) {
  const size_t tag = clientTag != nullptr ? std::strlen(clientTag) : 0;
  const size_t request = kOutgoingPacketSize > kCallListRequestFrame + tag
                             ? kOutgoingPacketSize - kCallListRequestFrame - tag
                             : 0;
  return std::min(request, kEventFrameMaxPayload);
}

size_t ScrambledPasswordLength(const char* password) {
  if (password == nullptr) return 0;
  const size_t plain = std::strlen(password);
  // Too long for the scratch buffer: the plain length is returned, and at 256 or more it already
  // exceeds any limit, which stays under 256.
  if (plain >= kPasswordBuffer) return plain;
  char scrambled[kPasswordBuffer] = {};
  std::memcpy(scrambled, password, plain);
  ScramblePassword(scrambled);
  // Measured again rather than reusing plain, since a byte that scrambles to zero ends the text
  // early.
  return std::strlen(scrambled);
}

bool PasswordFitsRequests(const char* password, const char* clientTag) {
  return ScrambledPasswordLength(password) <= ScrambledPasswordLimit(clientTag);
}

}  // namespace linnet
