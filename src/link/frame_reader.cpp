/*
 * Reads big-endian fields from a datagram, letting remaining_ go negative past the end so that
 * overrunning reads stay recorded.
 */
#include "link/frame_reader.h"

namespace linnet {

uint8_t FrameReader::ReadByte() {
  uint8_t value = 0;
  // Past the end it returns 0 but still counts the byte.
  if (remaining_ > 0) value = *cursor_++;
  --remaining_;
  return value;
}

uint32_t FrameReader::ReadLong() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | ReadByte();
  return value;
}

void FrameReader::Skip(long count) {
  if (count <= 0) return;
  const long inside = remaining_ > 0 ? (count < remaining_ ? count : remaining_) : 0;
  cursor_ += inside;
  remaining_ -= count;
}

}  // namespace linnet
