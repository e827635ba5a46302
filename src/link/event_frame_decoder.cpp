/*
 * Decodes an incoming event frame with FrameReader. It reads every header field in sequence and
 * checks for overrun once at the end rather than after each read.
 */
#include "link/event_frame_decoder.h"

#include "link/frame_reader.h"

namespace linnet {

DecodedEventFrame DecodeEventFrame(const uint8_t* data, long length) {
  DecodedEventFrame frame;
  if (data == nullptr || length <= 0) return frame;

  // The reading order is fixed: the counted field has a variable length.
  FrameReader reader(data, length);
  frame.sequence = reader.ReadLong();
  frame.type = reader.ReadLong();
  frame.subtype = reader.ReadLong();
  reader.ReadLong();
  const uint8_t counted = reader.ReadByte();
  // A length byte of 255 means a long follows; any other value, such as 3, skips that many bytes.
  if (counted == 255) {
    reader.ReadLong();
  } else {
    reader.Skip(counted);
  }
  reader.ReadLong();
  reader.ReadLong();
  if (frame.type == kIncomingText) {
    reader.ReadLong();
    reader.ReadLong();
  }
  if (reader.Overrun()) {
    frame.status = EventFrameStatus::TooShort;
    return frame;
  }
  // After the overrun check Remaining is non-negative, so bytesUsed is the header size, e.g. 25
  // for a non-text frame whose counted field is empty.
  frame.bytesUsed = static_cast<size_t>(length - reader.Remaining());
  if (frame.type == kIncomingText) {
    frame.text = reinterpret_cast<const char*>(reader.Cursor());
    frame.textLength = static_cast<size_t>(reader.Remaining());
  }
  frame.status = EventFrameStatus::Ok;
  return frame;
}

}  // namespace linnet
