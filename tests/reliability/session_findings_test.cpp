#include <gtest/gtest.h>

#include <string>

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "link/mgnic.h"
#include "link/transfer_buffer.h"
#include "support/fake_link_host.h"
#include "support/system_packets.h"

// Faults the fault scenarios showed in the session, kept as plain tests of
// the fixed behaviour.
namespace linnet {
namespace {

using testsupport::Bytes;

std::string CallLine(uint32_t id, const std::string& extension) {
  return "CALL: " + std::to_string(id) + ".1 state=2 hld=0 media=0.0 from=\"" + extension +
         "\" (0.201) dest=\"Line 1\" [] (2.0) calledNum=0800123456 () callingNum=201 (" +
         extension + ") incoming=0 Time=5000 stateA=2\r\n";
}

// A late copy of the last DATA block of a call list that had already been
// read (its first copy was held up in the network and the system sent it
// again) was read as the end of a transfer once more: the old list came back
// over the changes reported since, and a call that had ended showed again
// until the next repair. Seen in the fault scenarios with datagrams held back
// longer than the system's retransmission time.
TEST(SessionFindings, LateCopyOfATransfersLastBlockChangesNothing) {
  testsupport::FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr(active, missed, CallContext{});
  MgNIC link(host, mgr, LinkPorts{});
  link.HandleEventFrame(testsupport::PlainFrame(1, 6).data(), 25);  // logged in
  link.RequestCallList();

  std::string list;
  for (uint32_t id = 10; list.size() < 600; ++id) list += CallLine(id, "Ext " + std::to_string(id));
  const std::vector<Bytes> blocks = testsupport::DataBlocksFor(list);
  ASSERT_EQ(blocks.size(), 2u);
  constexpr uint16_t kPort = 46001;
  for (const Bytes& block : blocks) {
    link.HandleDataPacket(block.data(), static_cast<long>(block.size()), kPort);
  }
  const size_t calls = mgr.RecordCount();
  ASSERT_GT(calls, 2u);

  const Bytes sync = testsupport::TextFrame(2, "CALLSYNC: ln02\r\n");
  link.HandleEventFrame(sync.data(), static_cast<long>(sync.size()));
  const Bytes ended = testsupport::TextFrame(3, "CALL: 10.1 Deleted\r\n");
  link.HandleEventFrame(ended.data(), static_cast<long>(ended.size()));
  ASSERT_EQ(mgr.RecordCount(), calls - 1);

  // The copy is acknowledged like any block, and changes nothing.
  link.HandleDataPacket(blocks[1].data(), static_cast<long>(blocks[1].size()), kPort);
  EXPECT_EQ(mgr.RecordCount(), calls - 1);
  EXPECT_EQ(mgr.FindRecord(CallKey{10, 1, false}), nullptr);

  // A new transfer from the same port, as a system serving every transfer
  // from one port would send, is still read.
  for (const Bytes& block : blocks) {
    link.HandleDataPacket(block.data(), static_cast<long>(block.size()), kPort);
  }
  EXPECT_EQ(mgr.RecordCount(), calls);
}

TEST(SessionFindings, TransferBufferReadsAnEndedTransferOnce) {
  TransferBuffer buffer;
  const std::string full(512, 'a');
  auto store = [&buffer](uint16_t block, const std::string& payload) {
    return buffer.Store(block, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                        47001);
  };
  store(1, full);
  ASSERT_TRUE(store(2, "end").complete);
  const TransferStore again = store(2, "end");
  EXPECT_TRUE(again.stored);
  EXPECT_TRUE(again.ends);
  EXPECT_FALSE(again.complete);
  EXPECT_FALSE(store(1, full).ends);  // block 1 begins the next transfer
  EXPECT_TRUE(store(2, "next").complete);
}

}  // namespace
}  // namespace linnet
