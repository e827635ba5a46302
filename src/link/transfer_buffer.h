#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

// The reassembly buffer of file transfers: block n lands at (n - 1) * 512,
// 32000 bytes in all, not cleared between transfers. It also remembers which
// blocks of the current transfer arrived, so the end of a transfer whose
// earlier blocks were lost is not read from an older transfer's bytes.
// A transfer starts with block 1, or with any block from a source port other
// than the current transfer's; a block 1 repeated from the same port while its
// transfer is still running is a retransmission and starts nothing.
// Once a transfer has ended, another copy of one of its blocks (other than
// block 1) is stored but ends nothing: its text was read at the end.
// The link uses the one process-wide instance, Shared().
namespace linnet {

struct TransferStore {
  bool stored = false;    // the payload fitted and was copied to its slot
  bool ends = false;      // the payload was shorter than 512 bytes: the transfer ended
  bool complete = false;  // it ended, fits the buffer, and blocks 1..last all arrived
  size_t textLength = 0;  // when it ended: (block - 1) * 512 + payload length
};

class TransferBuffer {
 public:
  static constexpr size_t kSize = 32000;
  static constexpr size_t kBlockSize = 512;
  static constexpr size_t kMaxBlocks = (kSize + kBlockSize - 1) / kBlockSize;  // 63

  static TransferBuffer& Shared();

  // Copies one DATA block's payload to its slot. Block 0, or a block whose
  // slot ends beyond 32000 bytes, is not stored.
  TransferStore Store(uint16_t block, const uint8_t* payload, size_t length, uint16_t sourcePort);

  const char* Text() const { return bytes_.data(); }
  bool Arrived(uint16_t block) const;

 private:
  void StartTransfer(uint16_t sourcePort);

  std::array<char, kSize> bytes_{};
  std::bitset<kMaxBlocks> arrived_;
  uint16_t port_ = 0;
  bool running_ = false;
};

}  // namespace linnet
