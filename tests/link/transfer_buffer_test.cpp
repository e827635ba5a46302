#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link/transfer_buffer.h"

namespace linnet {
namespace {

constexpr uint16_t kPort = 40001;

TransferStore Store(TransferBuffer& buffer, uint16_t block, const std::string& payload,
                    uint16_t port = kPort) {
  return buffer.Store(block, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                      port);
}

TEST(TransferBuffer, FullBlockThenShortBlockEndsA612ByteTransfer) {
  TransferBuffer buffer;
  const TransferStore first = Store(buffer, 1, std::string(512, 'a'));
  EXPECT_TRUE(first.stored);
  EXPECT_FALSE(first.ends);
  const TransferStore second = Store(buffer, 2, std::string(100, 'b'));
  EXPECT_TRUE(second.ends);
  EXPECT_TRUE(second.complete);
  EXPECT_EQ(second.textLength, 612u);
  EXPECT_EQ(std::string(buffer.Text(), 612), std::string(512, 'a') + std::string(100, 'b'));
}

TEST(TransferBuffer, SingleEmptyBlockEndsAnEmptyTransfer) {
  TransferBuffer buffer;
  const TransferStore only = Store(buffer, 1, "");
  EXPECT_TRUE(only.ends);
  EXPECT_TRUE(only.complete);
  EXPECT_EQ(only.textLength, 0u);
}

TEST(TransferBuffer, BlockOrderPlaysNoPartAndRepeatsOverwrite) {
  TransferBuffer buffer;
  EXPECT_FALSE(Store(buffer, 2, std::string(512, 'b')).ends);
  EXPECT_FALSE(Store(buffer, 1, std::string(512, 'a')).ends);
  EXPECT_FALSE(Store(buffer, 2, std::string(512, 'B')).ends);
  const TransferStore last = Store(buffer, 3, "end");
  EXPECT_TRUE(last.complete);
  EXPECT_EQ(std::string(buffer.Text() + 512, 512), std::string(512, 'B'));
}

TEST(TransferBuffer, RepeatedFirstBlockFromTheSamePortKeepsTheTransfer) {
  TransferBuffer buffer;
  Store(buffer, 1, std::string(512, 'a'));
  Store(buffer, 2, std::string(512, 'b'));
  Store(buffer, 1, std::string(512, 'a'));  // a retransmission
  EXPECT_TRUE(Store(buffer, 3, "c").complete);
}

TEST(TransferBuffer, MissingEarlierBlockIsNotReadFromAnOlderTransfer) {
  TransferBuffer buffer;
  Store(buffer, 1, std::string(512, 'a'));
  Store(buffer, 2, std::string(512, 'b'));
  ASSERT_TRUE(Store(buffer, 3, "old").complete);

  // A new transfer whose block 2 is lost: block 2's slot still holds 'b'.
  Store(buffer, 1, std::string(512, 'x'), kPort + 1);
  const TransferStore end = Store(buffer, 3, "new", kPort + 1);
  EXPECT_TRUE(end.ends);
  EXPECT_FALSE(end.complete);
  EXPECT_FALSE(buffer.Arrived(2));

  // The same from one port: block 1 after a finished transfer starts anew.
  TransferBuffer samePort;
  Store(samePort, 1, std::string(512, 'a'));
  ASSERT_TRUE(Store(samePort, 2, "old").complete);
  Store(samePort, 1, std::string(512, 'x'));
  Store(samePort, 2, std::string(512, 'y'));
  EXPECT_FALSE(Store(samePort, 4, "new").complete);  // block 3 lost
}

TEST(TransferBuffer, TransferWithoutItsFirstBlockIsIncomplete) {
  TransferBuffer buffer;
  const TransferStore end = Store(buffer, 2, "only the end");
  EXPECT_TRUE(end.ends);
  EXPECT_FALSE(end.complete);
  EXPECT_EQ(end.textLength, 512u + 12u);
}

TEST(TransferBuffer, BlocksThatDoNotFitAreNotStored) {
  TransferBuffer buffer;
  // Block 0 has no slot.
  const TransferStore zero = Store(buffer, 0, "zero");
  EXPECT_FALSE(zero.stored);
  EXPECT_FALSE(zero.ends);

  // Blocks 1 to 16384 whole fill the 8 MiB; an empty block 16385 ends them.
  const std::string filler(512, 'f');
  for (uint32_t block = 1; block <= 16384; ++block) {
    const std::string payload = block == 63 || block == 16384
                                    ? std::string(512, static_cast<char>('A' + block % 26))
                                    : filler;
    ASSERT_TRUE(Store(buffer, static_cast<uint16_t>(block), payload).stored) << block;
  }
  const TransferStore lastFitting = Store(buffer, 16385, "");
  EXPECT_TRUE(lastFitting.stored);
  EXPECT_TRUE(lastFitting.complete);
  EXPECT_EQ(lastFitting.textLength, 8u << 20);
  // Past the 32000 bytes the buffer once ended at, the blocks are all there.
  EXPECT_EQ(std::string(buffer.Text() + 62 * 512, 512),
            std::string(512, static_cast<char>('A' + 63 % 26)));
  EXPECT_EQ(std::string(buffer.Text() + 16383 * 512, 512),
            std::string(512, static_cast<char>('A' + 16384 % 26)));
  EXPECT_EQ(buffer.Capacity(), TransferBuffer::kMaxSize);

  // One byte more, or any later block, lies beyond the bound.
  const TransferStore over = Store(buffer, 16385, "z");
  EXPECT_FALSE(over.stored);
  EXPECT_TRUE(over.ends);
  EXPECT_FALSE(over.complete);
  EXPECT_EQ(over.textLength, (8u << 20) + 1);
  EXPECT_FALSE(Store(buffer, 16386, std::string(512, 'z')).stored);
  EXPECT_FALSE(Store(buffer, 16384, std::string(513, 'z')).stored);
  EXPECT_FALSE(Store(buffer, 65535, "far").stored);
  EXPECT_EQ(buffer.Capacity(), TransferBuffer::kMaxSize);
}

// A transfer that ran past the bound is not read, even when it ends inside
// it: its block numbers wrapped round after 65535, or it skipped ahead.
TEST(TransferBuffer, TransferThatRanPastTheBoundIsNeverRead) {
  TransferBuffer buffer;
  Store(buffer, 1, std::string(512, 'a'));
  EXPECT_FALSE(Store(buffer, 20000, std::string(512, 'b')).stored);
  const TransferStore end = Store(buffer, 2, "end");
  EXPECT_TRUE(end.ends);
  EXPECT_FALSE(end.complete);

  // The next transfer starts clean.
  Store(buffer, 1, std::string(512, 'c'));
  EXPECT_TRUE(Store(buffer, 2, "next").complete);
}

TEST(TransferBuffer, GrowsOnlyForATransferLongerThan32000Bytes) {
  TransferBuffer buffer;
  EXPECT_EQ(buffer.Capacity(), 32000u);
  Store(buffer, 62, std::string(512, 'a'));
  Store(buffer, 63, std::string(256, 'b'));  // ends at exactly 32000
  EXPECT_EQ(buffer.Capacity(), 32000u);

  // A 40,000-byte list: the buffer doubles once.
  std::string text(40000, 'x');
  for (uint16_t block = 1; (block - 1) * 512u <= text.size(); ++block) {
    const size_t at = (block - 1) * 512u;
    const TransferStore result =
        Store(buffer, block, text.substr(at, std::min<size_t>(512, text.size() - at)), kPort + 1);
    ASSERT_TRUE(result.stored);
    EXPECT_EQ(result.ends, result.complete);
  }
  EXPECT_EQ(buffer.Capacity(), 64000u);
  EXPECT_EQ(std::string(buffer.Text(), text.size()), text);

  // A block far out, alone, takes the room it needs and no more than the bound.
  Store(buffer, 16000, std::string(512, 'y'), kPort + 2);
  EXPECT_EQ(buffer.Capacity(), 16000u * 512u);
  EXPECT_FALSE(buffer.Arrived(1));
  EXPECT_TRUE(buffer.Arrived(16000));
}

}  // namespace
}  // namespace linnet
