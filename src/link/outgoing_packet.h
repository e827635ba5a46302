#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One datagram built for the system, in the 256-byte buffer the encoders
// assemble it in. `status` says whether it could be built; a packet that
// could not is never sent.
namespace linnet {

inline constexpr size_t kOutgoingPacketSize = 256;

enum class EncodeStatus {
  Ok,
  PayloadTooLong,  // the payload (scrambled password) does not fit the 256-byte buffer
};

struct OutgoingPacket {
  EncodeStatus status = EncodeStatus::Ok;
  std::array<uint8_t, kOutgoingPacketSize> bytes{};
  size_t length = 0;

  bool Ok() const { return status == EncodeStatus::Ok; }
  const uint8_t* Data() const { return bytes.data(); }
};

}  // namespace linnet
