#pragma once

#include "link/outgoing_packet.h"

// The identification read request: opcode 1, "mgsystem/who_is", NUL, "octet",
// NUL; 24 bytes, sent to the system's file-transfer port.
namespace linnet {

inline constexpr const char* kWhoIsFileName = "mgsystem/who_is";
inline constexpr size_t kWhoIsRequestLength = 24;

OutgoingPacket BuildWhoIsRequest();

}  // namespace linnet
