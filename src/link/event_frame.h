#pragma once

#include <cstddef>
#include <cstdint>

#include "link/outgoing_packet.h"

// An outgoing event frame (login, keepalive, logout): four zero bytes, the
// type as a long, a second long, one byte, the payload length byte and the
// payload; 14 + n bytes. A payload over 242 bytes does not fit the 256-byte
// buffer and is refused with PayloadTooLong.
namespace linnet {

inline constexpr uint32_t kFrameLogin = 7;
inline constexpr uint32_t kFrameKeepAlive = 6;
inline constexpr uint32_t kFrameLogout = 5;
inline constexpr size_t kEventFrameHeader = 14;
inline constexpr size_t kEventFrameMaxPayload = kOutgoingPacketSize - kEventFrameHeader;

OutgoingPacket BuildEventFrame(uint32_t type, uint32_t second, uint8_t single, size_t payloadLength,
                               const void* payload);

}  // namespace linnet
