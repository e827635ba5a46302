/*
 * Builds the byte images of system frames and file-transfer DATA blocks for tests, and formats
 * bytes as hex for failure messages.
 */
#include "support/system_packets.h"

#include <algorithm>
#include <cstdio>

namespace linnet::testsupport {

// Big-endian: 0x01020304 appends 01 02 03 04.
void AppendLong(Bytes& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 24));
  bytes.push_back(static_cast<uint8_t>(value >> 16));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

uint16_t NextDataPort() {
  static uint16_t port = 30000;
  // A process-wide counter: the first call returns 30001, and each later call returns one more.
  return ++port;
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string PasswordWithoutZeroes(size_t length) {
  std::string password;
  for (size_t i = 0; i < length; ++i) {
    const size_t rest = length - i;
    // The byte scrambles to 0 exactly when c + rest + 12 is 256.
    password += (rest <= 243 && 244 - rest == 'a') ? 'b' : 'a';
  }
  return password;
}

Bytes SystemFrame::Build() const {
  Bytes bytes;
  AppendLong(bytes, sequence);
  AppendLong(bytes, type);
  AppendLong(bytes, subtype);
  AppendLong(bytes, filler);
  // A long count is the byte 255 followed by four bytes; otherwise one length byte precedes the
  // bytes.
  if (longCounted) {
    bytes.push_back(255);
    AppendLong(bytes, countedLong);
  } else {
    bytes.push_back(static_cast<uint8_t>(counted.size()));
    bytes.insert(bytes.end(), counted.begin(), counted.end());
  }
  AppendLong(bytes, filler);
  AppendLong(bytes, filler);
  // Only type 2 frames carry two more filler longs and then the text, with no length or
  // terminator.
  if (type == 2) {
    AppendLong(bytes, filler);
    AppendLong(bytes, filler);
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

Bytes TextFrame(uint32_t sequence, std::string_view text) {
  SystemFrame frame;
  frame.sequence = sequence;
  frame.text = std::string(text);
  return frame.Build();
}

Bytes PlainFrame(uint32_t sequence, uint32_t type) {
  SystemFrame frame;
  frame.sequence = sequence;
  frame.type = type;
  frame.subtype = 0;
  return frame.Build();
}

Bytes DataBlockBytes(uint16_t block, std::string_view payload) {
  Bytes bytes(4 + payload.size());
  bytes[0] = 0x00;
  bytes[1] = 0x03;
  bytes[2] = static_cast<uint8_t>(block >> 8);
  // Block 258 gives 01 02 after the 00 03 opcode.
  bytes[3] = static_cast<uint8_t>(block & 0xFF);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 4);
  return bytes;
}

std::vector<Bytes> DataBlocksFor(std::string_view text) {
  std::vector<Bytes> blocks;
  uint16_t block = 1;
  size_t at = 0;
  for (;;) {
    const size_t size = text.size() - at < 512 ? text.size() - at : 512;
    blocks.push_back(DataBlockBytes(block++, text.substr(at, size)));
    at += size;
    // A short block ends the list, so a 512-byte text yields a full block and an empty one, and an
    // empty text yields one empty block.
    if (size < 512) break;
  }
  return blocks;
}

std::string Hex(const uint8_t* data, size_t length) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < length; ++i) {
    // Bytes are joined by single spaces: {0x0a, 0xff} gives "0a ff".
    std::snprintf(two, sizeof two, "%02x", data[i]);
    if (i > 0) out += ' ';
    out += two;
  }
  return out;
}

std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

}  // namespace linnet::testsupport
