#pragma once

#include <cstddef>
#include <cstdint>

// Big-endian readers over a cursor and a remaining-byte count, used to walk
// an incoming event frame field by field. Reading past the end never touches
// memory: a missing byte reads as zero, the count goes negative and
// `Overrun()` tells the caller the frame was shorter than what it read.
namespace linnet {

class FrameReader {
 public:
  FrameReader(const uint8_t* data, long length) : cursor_(data), remaining_(length) {}

  uint8_t ReadByte();
  uint32_t ReadLong();
  void Skip(long count);

  const uint8_t* Cursor() const { return cursor_; }
  long Remaining() const { return remaining_; }
  bool Overrun() const { return remaining_ < 0; }

 private:
  const uint8_t* cursor_;
  long remaining_;
};

}  // namespace linnet
