#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Datagrams as the telephone system sends them, built byte by byte for tests
// independently of the link's own codecs: incoming event frames and DATA
// blocks of a file transfer. Plus small helpers to show bytes in failures.
namespace linnet::testsupport {

using Bytes = std::vector<uint8_t>;

// One event frame from the system: sequence, type, subtype, an unused long,
// the counted field, two unused longs and, for type 2, two more longs and the
// text (every remaining byte, no NUL added).
struct SystemFrame {
  uint32_t sequence = 1;
  uint32_t type = 2;
  uint32_t subtype = 162;
  // The counted field: its bytes behind a length byte, or, when `longCounted`
  // is set, the length byte 255 followed by `countedLong`.
  std::string counted;
  bool longCounted = false;
  uint32_t countedLong = 0;
  // Filled into the unused longs, so tests can see they are skipped.
  uint32_t filler = 0;
  std::string text;

  Bytes Build() const;
};

// A text frame (type 2, subtype 162) carrying `text`.
Bytes TextFrame(uint32_t sequence, std::string_view text);
// A frame of `type` without text (type 5 = logout).
Bytes PlainFrame(uint32_t sequence, uint32_t type);

// A DATA block: 00 03, the block number big-endian, the payload.
Bytes DataBlockBytes(uint16_t block, std::string_view payload);
// `text` cut into DATA blocks of 512 bytes from block 1; a text whose length
// is a multiple of 512 (also the empty text) ends with an empty block.
std::vector<Bytes> DataBlocksFor(std::string_view text);

// A printable password of `length` bytes whose scrambled form has no zero
// byte, so its scrambled length equals its own.
std::string PasswordWithoutZeroes(size_t length);

// A source port for the DATA blocks of one test's transfer: every call gives
// another, so the process-wide transfer buffer never takes one test's blocks
// for the continuation of another's transfer.
uint16_t NextDataPort();

Bytes BytesOf(std::string_view text);
void AppendLong(Bytes& bytes, uint32_t value);
// "00 04 01 02".
std::string Hex(const uint8_t* data, size_t length);
std::string Hex(const Bytes& bytes);

}  // namespace linnet::testsupport
