// The simulated telephone system through the link into the call record
// manager and its two lists, over loopback UDP on one virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_context.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "integration/call_model_over_loopback.h"
#include "pbxsim/sim_call.h"
#include "support/loopback_rig.h"
#include "support/simulated_calls.h"

namespace linnet::integration {
namespace {

using Texts = std::vector<std::string>;

using testsupport::IncomingCall;
using testsupport::OutgoingCall;

class CallsEndToEndTest : public ::testing::Test, protected CallModelOverLoopback {
 protected:
  void SetUp() override {
    ASSERT_TRUE(system.Ok()) << system.Error();
    ASSERT_TRUE(system.Connect());
    ASSERT_EQ(system.Link().SystemFamily(), 2);
  }

  // The window's timer: the link's tick, then the manager's.
  void Seconds(int count) { system.Seconds(count); }
};

TEST_F(CallsEndToEndTest, AnsweredCallShowsUpdatesAndGoesWithoutAMissedRow) {
  pbxsim::SimCall call = OutgoingCall(11);
  system.Sim().AddCall(call, 4000);
  system.Pump();
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0),
            (Texts{"9:59", "Reception [201]", "01632960111", "Line 1", "Out", "Dial", "00:04"}));
  EXPECT_EQ(active.ImageIndex(active.RowAt(0)), 7);

  Seconds(3);
  EXPECT_EQ(active.TextsAt(0)[6], "00:07");
  call.stateA = 2;
  call.stateB = 2;
  system.Sim().AddCall(call);
  system.Pump();
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[5], "Conn");

  system.Sim().DeleteCall(call.key);
  system.Pump();
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(mgr.RecordCount(), 0u);
  EXPECT_EQ(missed.RowCount(), 0);
}

TEST_F(CallsEndToEndTest, UnansweredIncomingCallBecomesAMissedRow) {
  system.Sim().AddCall(IncomingCall(12), 2000);
  system.Pump();
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[4], "In");
  Seconds(5);
  system.Sim().DeleteCall({12, 2, 1});
  system.Pump();
  EXPECT_EQ(active.RowCount(), 0);
  ASSERT_EQ(missed.RowCount(), 1);
  // The call began 2 s before the first report; it rang for 7 s.
  EXPECT_EQ(missed.TextsAt(0),
            (Texts{DateTimeText(now - 2.0 / 86400.0), "Sales", "030123412", "Smith", "00:07"}));
}

TEST_F(CallsEndToEndTest, RefreshRemovesACallWhoseDeletionWasLost) {
  system.Sim().AddCall(IncomingCall(13));
  system.Sim().AddCall(OutgoingCall(14));
  system.Pump();
  ASSERT_EQ(active.RowCount(), 2);

  // The "Deleted" report of call 13 never arrives.
  system.Sim().Faults().loss = 1.0;
  system.Sim().DeleteCall({13, 2, 1});
  system.Pump();
  system.Sim().Faults().loss = 0;
  EXPECT_EQ(active.RowCount(), 2);

  uint64_t requests = system.Sim().Stats().callListRequests;
  system.Sim().SendRefresh();
  system.Pump();
  Seconds(2);
  EXPECT_GT(system.Sim().Stats().callListRequests, requests);
  ASSERT_EQ(mgr.RecordCount(), 1u);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{14, 1, false}));
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[1], "Reception [201]");
  EXPECT_EQ(missed.RowCount(), 0);  // a swept call is not a missed call
}

}  // namespace
}  // namespace linnet::integration
