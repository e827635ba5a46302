/*
 * Assembles the call-list read request. It copies the password into a zeroed 256-byte buffer and
 * scrambles the copy. It then measures the whole request and writes opcode, name, password, tag
 * and mode string in order only if they fit.
 */
#include "link/call_list_request.h"

#include <cstring>

#include "link/password_scrambler.h"

namespace linnet {

OutgoingPacket BuildCallListRequest(const char* fileName, const char* password,
                                    const char* clientTag) {
  OutgoingPacket packet;
  char scrambled[256] = {};
  // strncpy copies at most 255 bytes, so the last byte stays NUL and strlen stays inside the
  // buffer; a null password leaves the copy empty.
  if (password != nullptr) std::strncpy(scrambled, password, sizeof scrambled - 1);
  ScramblePassword(scrambled);

  // A null name or tag counts as an empty string, so the slashes are still written.
  const char* name = fileName != nullptr ? fileName : "";
  const char* tag = clientTag != nullptr ? clientTag : "";
  const size_t nameLength = std::strlen(name);
  const size_t passwordLength = std::strlen(scrambled);
  const size_t tagLength = std::strlen(tag);
  // opcode, name, "/", password, "/", tag, NUL, "octet", NUL
  const size_t total = 2 + nameLength + 1 + passwordLength + 1 + tagLength + 1 + 5 + 1;
  // With kCallListFileName and the tag "ln02" the total is 33 plus the password length, so up to
  // 223 scrambled bytes fit; the check runs before any byte is written.
  if (total > packet.bytes.size()) {
    packet.status = EncodeStatus::PayloadTooLong;
    return packet;
  }

  uint8_t* p = packet.bytes.data();
  size_t at = 0;
  p[at++] = 0x00;
  p[at++] = 0x01;  // read request
  std::memcpy(p + at, name, nameLength);
  at += nameLength;
  p[at++] = '/';
  std::memcpy(p + at, scrambled, passwordLength);
  at += passwordLength;
  p[at++] = '/';
  std::memcpy(p + at, tag, tagLength);
  at += tagLength;
  p[at++] = 0x00;
  std::memcpy(p + at, "octet", 5);
  at += 5;
  p[at++] = 0x00;
  packet.length = at;
  return packet;
}

}  // namespace linnet
