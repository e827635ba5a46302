#pragma once

#include <cstddef>
#include <cstdint>

// Recognises a DATA block of the file-transfer channel: at least 4 bytes,
// opcode 0x00 0x03, the block number big-endian, the payload behind it.
namespace linnet {

inline constexpr size_t kDataBlockPayload = 512;

enum class DataBlockStatus {
  Ok,
  NotData,  // too short or another opcode: dropped without answer
};

struct DataBlock {
  DataBlockStatus status = DataBlockStatus::NotData;
  uint16_t block = 0;
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;

  bool Ok() const { return status == DataBlockStatus::Ok; }
  // A payload of less than 512 bytes ends the transfer.
  bool EndsTransfer() const { return payloadLength < kDataBlockPayload; }
};

DataBlock AcceptDataBlock(const uint8_t* data, long length);

}  // namespace linnet
