#include "link/transfer_buffer.h"

#include <algorithm>
#include <cstring>

namespace linnet {

TransferBuffer::TransferBuffer() : bytes_(kInitialSize) {}

TransferBuffer& TransferBuffer::Shared() {
  static TransferBuffer buffer;
  return buffer;
}

void TransferBuffer::StartTransfer(uint16_t sourcePort) {
  arrived_.reset();
  port_ = sourcePort;
  running_ = true;
  overran_ = false;
}

// Grows by doubling, so a long list arriving block by block is copied only a
// few times; never beyond the bound.
void TransferBuffer::GrowTo(size_t end) {
  if (end <= bytes_.size()) return;
  bytes_.resize(std::min(kMaxSize, std::max(end, bytes_.size() * 2)));
}

bool TransferBuffer::Arrived(uint16_t block) const {
  return block >= 1 && block <= kMaxBlocks && arrived_.test(block - 1u);
}

TransferStore TransferBuffer::Store(uint16_t block, const uint8_t* payload, size_t length,
                                    uint16_t sourcePort) {
  TransferStore result;
  if (block == 0) return result;

  if (sourcePort != port_ || (block == 1 && !running_)) StartTransfer(sourcePort);
  // Another copy of a block of a transfer that has already ended (its ACK
  // was lost, or the network repeated it late): the transfer was read when it
  // ended, and reading its text again would undo the changes reported since.
  const bool afterTheEnd = !running_;

  const size_t offset = (static_cast<size_t>(block) - 1) * kBlockSize;
  if (offset + length <= kMaxSize) {
    GrowTo(offset + length);
    if (length > 0) std::memcpy(bytes_.data() + offset, payload, length);
    arrived_.set(block - 1u);
    result.stored = true;
  } else if (running_) {
    overran_ = true;
  }

  if (length >= kBlockSize) return result;

  result.ends = true;
  result.textLength = offset + length;
  running_ = false;
  if (afterTheEnd) return result;
  if (result.textLength > kMaxSize || overran_) {
    result.tooLong = true;
    return result;
  }
  for (size_t n = 0; n < block; ++n) {
    if (!arrived_.test(n)) return result;
  }
  result.complete = true;
  return result;
}

}  // namespace linnet
