/*
 * Serialises an outgoing event frame into a fixed buffer. It checks the payload first, then writes
 * both longs big-endian through PutLong, the single byte, the length byte and the payload.
 */
#include "link/event_frame.h"

#include <cstring>

namespace linnet {

namespace {

void PutLong(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

}  // namespace

OutgoingPacket BuildEventFrame(uint32_t type, uint32_t second, uint8_t single, size_t payloadLength,
                               const void* payload) {
  OutgoingPacket packet;
  // A nonzero length with a null payload is also refused as PayloadTooLong.
  if (payloadLength > kEventFrameMaxPayload || (payloadLength > 0 && payload == nullptr)) {
    packet.status = EncodeStatus::PayloadTooLong;
    return packet;
  }
  uint8_t* p = packet.bytes.data();
  // bytes 0..3 stay zero
  PutLong(p + 4, type);
  PutLong(p + 8, second);
  p[12] = single;
  // The payload length is at most 242 here, so the low byte holds it exactly.
  p[13] = static_cast<uint8_t>(payloadLength & 0xFF);
  if (payloadLength > 0) std::memcpy(p + kEventFrameHeader, payload, payloadLength);
  packet.length = kEventFrameHeader + payloadLength;
  return packet;
}

}  // namespace linnet
