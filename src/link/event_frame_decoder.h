#pragma once

#include <cstddef>
#include <cstdint>

// Reads one incoming event frame: sequence number, type, subtype, an unused
// long, a counted field (length byte; 255 means a long follows, otherwise
// that many bytes), two unused longs, and for type 2 two more longs and the
// text, which is every remaining byte. A type 5 frame is read no further than
// the two longs after the counted field. A frame shorter than the fields it
// must hold is reported TooShort and carries nothing to act on.
namespace linnet {

inline constexpr uint32_t kIncomingLogout = 5;
inline constexpr uint32_t kIncomingText = 2;
inline constexpr uint32_t kSubtypeTextLine = 162;

enum class EventFrameStatus {
  Ok,
  Empty,     // length 0 or less: a failed read
  TooShort,  // the datagram ends inside the header
};

struct DecodedEventFrame {
  EventFrameStatus status = EventFrameStatus::Empty;
  uint32_t sequence = 0;
  uint32_t type = 0;
  uint32_t subtype = 0;
  // Type 2 only: the text, `textLength` bytes from `text` to the datagram's
  // end (the receive path writes a NUL behind it).
  const char* text = nullptr;
  size_t textLength = 0;
  // Bytes of header read before the text.
  size_t bytesUsed = 0;

  bool Ok() const { return status == EventFrameStatus::Ok; }
};

DecodedEventFrame DecodeEventFrame(const uint8_t* data, long length);

}  // namespace linnet
