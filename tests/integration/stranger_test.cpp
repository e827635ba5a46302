// A stranger on the network against the link and the call model: its
// datagrams, sent from 127.0.0.2 (routed on loopback like 127.0.0.1), are
// dropped and counted; the calls stay as the simulated system reports them.
#include <gtest/gtest.h>

#include <string>

#include "integration/call_model_over_loopback.h"
#include "pbxsim/filler_calls.h"
#include "support/system_packets.h"

namespace linnet::integration {
namespace {

class StrangerTest : public ::testing::Test, protected CallModelOverLoopback {};

TEST_F(StrangerTest, CannotEmptyOrFillTheListOfCalls) {
  ASSERT_TRUE(system.Ok()) << system.Error();
  system.Sim().FillCalls(5, pbxsim::kFillerLineBytes);
  ASSERT_TRUE(system.Connect());
  ASSERT_EQ(active.RowCount(), 5);

  UdpSocket stranger;
  std::string error;
  ASSERT_TRUE(stranger.Open(0x7F000002, 0, &error)) << error;
  auto send = [&](const testsupport::Bytes& bytes) {
    stranger.SendTo(kLoopbackAddress, system.Link().LocalPort(), bytes.data(), bytes.size());
  };
  // An empty one-block call list, a list of its own, a CALL event.
  send({0x00, 0x03, 0x00, 0x01});
  send(testsupport::DataBlockBytes(1, "CALL: 99.1 state=2\r\n"));
  send(testsupport::TextFrame(system.Link().State().LastSequence + 1, "CALL: 98.1 state=2\r\n"));
  system.Pump();
  EXPECT_EQ(system.Link().StrangerDatagrams(), 3u);
  EXPECT_EQ(active.RowCount(), 5);
  EXPECT_EQ(mgr.FindRecord(CallKey{99, 1, false}), nullptr);
  EXPECT_EQ(mgr.FindRecord(CallKey{98, 1, false}), nullptr);
  EXPECT_FALSE(mgr.RecordAt(0).stale);

  // The system's own reports go on as before.
  system.Sim().DeleteCall({1, 1, 0});
  system.Sim().SendRefresh();
  system.Pump();
  EXPECT_EQ(active.RowCount(), 4);
  EXPECT_EQ(system.Link().State().SyncWait, 0);
}

}  // namespace
}  // namespace linnet::integration
