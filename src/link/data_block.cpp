/*
 * Parses a datagram as a DATA block; anything else returns the default NotData.
 */
#include "link/data_block.h"

namespace linnet {

DataBlock AcceptDataBlock(const uint8_t* data, long length) {
  DataBlock block;
  if (data == nullptr || length < 4 || data[0] != 0x00 || data[1] != 0x03) return block;
  block.status = DataBlockStatus::Ok;
  block.block = static_cast<uint16_t>((data[2] << 8) | data[3]);
  // The payload points into the caller's buffer and is not copied.
  block.payload = data + 4;
  block.payloadLength = static_cast<size_t>(length - 4);
  return block;
}

}  // namespace linnet
