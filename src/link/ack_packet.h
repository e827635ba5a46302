#pragma once

#include <cstdint>

#include "link/outgoing_packet.h"

// The ACK of one DATA block: opcode 4 and the block number as received,
// 4 bytes, sent to the port the DATA block came from.
namespace linnet {

OutgoingPacket BuildAck(uint16_t block);

}  // namespace linnet
