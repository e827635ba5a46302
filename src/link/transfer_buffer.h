#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

// The reassembly buffer of file transfers: block n lands at (n - 1) * 512,
// not cleared between transfers. It starts at 32000 bytes, so an ordinary
// call list is taken without allocating, and grows with a longer list up to
// 8 MiB (about 30,000 calls), a bound that keeps a hostile sender from
// claiming unbounded memory. It also remembers which blocks of the current
// transfer arrived, so the end of a transfer whose earlier blocks were lost
// is not read from an older transfer's bytes, and whether one of its blocks
// lay beyond the bound, so a transfer too long for it is never read (not
// even when its block numbers wrap round to small ones again).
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
  bool tooLong = false;   // it ended, and its text passed the bound: never read
  size_t textLength = 0;  // when it ended: (block - 1) * 512 + payload length
};

class TransferBuffer {
 public:
  static constexpr size_t kInitialSize = 32000;
  static constexpr size_t kMaxSize = 8u << 20;  // 8 MiB
  static constexpr size_t kBlockSize = 512;
  // Blocks 1..16384 whole, and block 16385 only empty (the end of a text of
  // exactly 8 MiB).
  static constexpr size_t kMaxBlocks = kMaxSize / kBlockSize + 1;

  TransferBuffer();

  static TransferBuffer& Shared();

  // Copies one DATA block's payload to its slot. Block 0, or a block whose
  // slot ends beyond 8 MiB, is not stored.
  TransferStore Store(uint16_t block, const uint8_t* payload, size_t length, uint16_t sourcePort);

  const char* Text() const { return bytes_.data(); }
  bool Arrived(uint16_t block) const;
  // Bytes held now: 32000 until a longer transfer arrives, then the longest
  // transfer's size rounded up, at most 8 MiB.
  size_t Capacity() const { return bytes_.size(); }

 private:
  void StartTransfer(uint16_t sourcePort);
  void GrowTo(size_t end);

  std::vector<char> bytes_;
  std::bitset<kMaxBlocks> arrived_;
  uint16_t port_ = 0;
  bool running_ = false;
  bool overran_ = false;  // a block of this transfer lay beyond the bound
};

}  // namespace linnet
