/*
 * Builds the 4-byte ACK that answers one DATA block.
 */
#include "link/ack_packet.h"

namespace linnet {

OutgoingPacket BuildAck(uint16_t block) {
  OutgoingPacket packet;
  packet.bytes[0] = 0x00;
  packet.bytes[1] = 0x04;
  // The block number goes high byte first, so block 258 gives 0x01 0x02.
  packet.bytes[2] = static_cast<uint8_t>(block >> 8);
  packet.bytes[3] = static_cast<uint8_t>(block & 0xFF);
  packet.length = 4;
  return packet;
}

}  // namespace linnet
