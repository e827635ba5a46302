// Call lists far longer than 32000 bytes, from the simulated system through
// the link into the call record manager, over loopback UDP on one virtual
// clock.
#include <gtest/gtest.h>

#include <string>

#include "integration/call_model_over_loopback.h"
#include "link/transfer_buffer.h"
#include "pbxsim/filler_calls.h"

namespace linnet::integration {
namespace {

class LongCallListTest : public ::testing::Test, protected CallModelOverLoopback {
 protected:
  void SetUp() override { ASSERT_TRUE(system.Ok()) << system.Error(); }

  // The harness's pump is bounded and a long list takes one round a block:
  // pumps until the link is synchronised again (or gives up).
  bool PumpUntilSynchronised() {
    for (int i = 0; i < 100; ++i) {
      system.Pump();
      if (system.Link().State().SyncWait == 0) return true;
    }
    return false;
  }

  bool Connect() {
    system.Connect();
    return PumpUntilSynchronised() && system.Link().IsLoggedIn();
  }

  // Adds calls the client does not hear of: their reports are lost.
  void AddUnreported(size_t count, size_t lineBytes) {
    system.Sim().Faults().loss = 1.0;
    system.Sim().FillCalls(count, lineBytes);
    system.Pump();
    system.Sim().Faults().loss = 0;
  }

  size_t ListBytes() { return system.Sim().Calls().CallListText(system.Now()).size(); }
};

TEST_F(LongCallListTest, TwoMebibyteListIsReceivedReadAndSwept) {
  system.Sim().FillCalls(8000, pbxsim::kFillerLineBytes);
  ASSERT_GT(ListBytes(), 2u << 20);

  ASSERT_TRUE(Connect());
  ASSERT_EQ(mgr.RecordCount(), 8000u);
  ASSERT_EQ(active.RowCount(), 8000);
  EXPECT_FALSE(MgNIC::FullListPending());
  // In the list's order, the last line as whole as the first.
  const pbxsim::SimCall first = pbxsim::FillerCall(1);
  const pbxsim::SimCall last = pbxsim::FillerCall(8000);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{1, 1, false}));
  EXPECT_EQ(mgr.RecordAt(7999).key, (CallKey{8000, 1, false}));
  EXPECT_EQ(active.TextsAt(0)[2], first.calledNumber);
  EXPECT_EQ(active.TextsAt(7999)[2], last.calledNumber);
  EXPECT_EQ(mgr.RecordAt(7999).calledName.View(), last.calledName);

  // The "Deleted" reports of 50 calls are lost; the next list sweeps them.
  system.Sim().Faults().loss = 1.0;
  for (uint32_t id = 4001; id <= 4050; ++id) system.Sim().DeleteCall({id, 1, 0});
  system.Pump();
  system.Sim().Faults().loss = 0;
  ASSERT_EQ(mgr.RecordCount(), 8000u);

  const uint64_t requests = system.Sim().Stats().callListRequests;
  system.Sim().SendRefresh();
  ASSERT_TRUE(PumpUntilSynchronised());
  EXPECT_EQ(system.Sim().Stats().callListRequests, requests + 1);
  EXPECT_EQ(mgr.RecordCount(), 7950u);
  EXPECT_EQ(active.RowCount(), 7950);
  EXPECT_EQ(mgr.FindRecord(CallKey{4001, 1, false}), nullptr);
  EXPECT_EQ(mgr.FindRecord(CallKey{4050, 1, false}), nullptr);
  EXPECT_NE(mgr.FindRecord(CallKey{4051, 1, false}), nullptr);
  EXPECT_EQ(missed.RowCount(), 0);  // swept calls are not missed calls
  EXPECT_FALSE(MgNIC::FullListPending());
}

// A list just inside the bound is read; one just past it is acknowledged to
// its end (the system finishes and goes on to the sync line) but not read,
// and sweeps nothing: the calls stay as they were, marked stale.
TEST_F(LongCallListTest, ListsPastEightMebibytesAreAcknowledgedButNotRead) {
  system.Sim().FillCalls(3, pbxsim::kFillerLineBytes);
  ASSERT_TRUE(Connect());
  ASSERT_EQ(mgr.RecordCount(), 3u);

  const size_t lineBytes = pbxsim::kMaxFillerLineBytes;
  AddUnreported((TransferBuffer::kMaxSize - ListBytes()) / lineBytes, lineBytes);
  ASSERT_LE(ListBytes(), TransferBuffer::kMaxSize);
  ASSERT_GT(ListBytes(), TransferBuffer::kMaxSize - lineBytes);
  system.Sim().SendRefresh();
  ASSERT_TRUE(PumpUntilSynchronised());
  const size_t inside = system.Sim().Calls().Size();
  EXPECT_EQ(mgr.RecordCount(), inside);
  EXPECT_FALSE(MgNIC::FullListPending());

  AddUnreported(1, lineBytes);
  ASSERT_GT(ListBytes(), TransferBuffer::kMaxSize);
  const uint64_t completed = system.Sim().Stats().transfersCompleted;
  system.Sim().SendRefresh();
  ASSERT_TRUE(PumpUntilSynchronised());
  EXPECT_EQ(system.Sim().Stats().transfersCompleted, completed + 1);
  EXPECT_EQ(system.Sim().Stats().transfersAbandoned, 0u);
  EXPECT_EQ(mgr.RecordCount(), inside);
  EXPECT_TRUE(MgNIC::FullListPending());
  EXPECT_TRUE(mgr.RecordAt(0).stale);
}

}  // namespace
}  // namespace linnet::integration
