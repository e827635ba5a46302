#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pbxsim/static_scenario.h"
#include "platform/udp_socket/udp_socket.h"
#include "support/loopback_rig.h"

// The program against the simulated system under the faults a network and a
// telephone system produce. Every scenario ends with the program's active
// calls equal to the system's current calls, cell by cell, within the repair
// the protocol itself provides: a new call-list request on the next sequence
// gap (more than 10 s after the last request), on "REFRESH:", at the 10th text
// frame without the sync line, after 71 s of silence, or at the daily renewal.
//
// What the protocol cannot repair by itself: a frame lost, or overtaken,
// within 10 s after a call-list request is never noticed (gaps are ignored
// then), and a transfer the system gives up leaves the list as it was. Both
// wait for the next trigger; scenarios whose faults may cause them end with
// the system sending "REFRESH:", as it does when its own configuration
// changes, and the two limits are pinned by tests of their own below.
namespace linnet::reliability {
namespace {

using testsupport::LoopbackRig;
using testsupport::RigOptions;

// How long each repair may take once the faults are over, in seconds.
constexpr int kNextFrameRepair = 45;  // a keepalive answer comes within 30 s
constexpr int kRefreshRepair = 180;   // covers a lost sync line: 10 text frames
constexpr int kSilenceRepair = 71 + 9 + 10;

pbxsim::SimCall OutgoingCall(uint32_t id, const std::string& extension, uint32_t number) {
  pbxsim::SimCall call;
  call.key = {id, 1, 0};
  call.stateB = 2;
  call.stateA = 2;
  call.aName = extension;
  call.aKind = 0;
  call.aRef = number;
  call.bName = "Line 1";
  call.bKind = 2;
  call.calledNumber = "0800123456";
  call.calledName = "Parts Direct";
  call.callingNumber = std::to_string(number);
  call.callingName = extension;
  return call;
}

pbxsim::SimCall RingingCall(uint32_t id, const std::string& extension, uint32_t number) {
  pbxsim::SimCall call;
  call.key = {id, 2, 1};
  call.stateB = 1;
  call.stateA = 1;
  call.aName = "Line 2";
  call.aKind = 2;
  call.bName = extension;
  call.bKind = 0;
  call.bRef = number;
  call.calledNumber = "4000";
  call.callingNumber = "01632960123";
  call.callingName = "Harper & Sons";
  call.inFlag = 1;
  return call;
}

class FaultScenario : public ::testing::TestWithParam<uint32_t> {
 protected:
  void StartRig(RigOptions options) {
    rig = std::make_unique<LoopbackRig>(options);
    std::string error;
    ASSERT_TRUE(rig->Start(&error)) << error;
    ASSERT_EQ(rig->Difference(), "");
  }
  void StartOffice() {
    RigOptions options;
    options.seed = GetParam();
    options.officeDay = true;
    StartRig(options);
  }

  // Changes the system's calls while the link hears nothing of it.
  template <typename Change>
  void Unheard(Change change) {
    const double loss = rig->Sim().Faults().loss;
    rig->Sim().Faults().loss = 1.0;
    change();
    rig->Sim().Faults().loss = loss;
  }

  // Runs `seconds` with `faults` on; counts the seconds the list was right.
  int SecondsEqualDuring(int seconds) {
    int equal = 0;
    for (int i = 0; i < seconds; ++i) {
      rig->Second();
      if (rig->Difference().empty()) ++equal;
    }
    return equal;
  }

  // The faults are over: the system says "REFRESH:" 15 s later, and the list
  // must be right within kRefreshRepair and stay right under further traffic.
  void ExpectRepairAfterRefresh(const char* scenario) {
    rig->Seconds(15);
    rig->Sim().SendRefresh();
    const int repair = rig->SecondsUntilEqual(kRefreshRepair);
    EXPECT_GE(repair, 0) << scenario << ", seed " << GetParam() << ":\n" << rig->Difference();
    for (int minute = 0; minute < 3; ++minute) {
      rig->Seconds(60);
      ASSERT_EQ(rig->Difference(), "") << scenario << ", minute " << minute << " after repair";
    }
    std::printf("%s, seed %u: repaired %d s after REFRESH\n", scenario, GetParam(), repair);
  }

  std::unique_ptr<LoopbackRig> rig;
};

TEST_P(FaultScenario, WithoutFaultsTheListAlwaysFollowsTheSystem) {
  StartOffice();
  EXPECT_EQ(SecondsEqualDuring(900), 900);
  EXPECT_GT(rig->Sim().Stats().framesSent, 100u);
  EXPECT_EQ(rig->Count(LinkEvent::CallListRequested), 1u);  // only the start-up's
}

TEST_P(FaultScenario, TwentyPercentLossBothWays) {
  StartOffice();
  rig->Sim().Faults().loss = 0.2;
  const int equal = SecondsEqualDuring(900);
  const pbxsim::WireStats& wire = rig->Sim().GetWireStats();
  EXPECT_GT(wire.lostOutgoing, 10u);
  EXPECT_GT(wire.lostIncoming, 5u);
  // The link noticed the gaps and asked for the list again, many times.
  EXPECT_GT(rig->Count(LinkEvent::CallListRequested), 5u);
  std::printf("20%% loss, seed %u: list right %d of 900 s, %llu requests\n", GetParam(), equal,
              static_cast<unsigned long long>(rig->Count(LinkEvent::CallListRequested)));
  rig->Sim().Faults().loss = 0;
  ExpectRepairAfterRefresh("20% loss");
}

TEST_P(FaultScenario, DuplicatedAndReorderedDatagrams) {
  StartOffice();
  rig->Sim().Faults().duplicate = 0.25;
  rig->Sim().Faults().reorder = 0.25;
  // Longer than the system's 1 s retransmission: late copies of DATA blocks.
  rig->Sim().Faults().reorderDelayMs = 1500;
  const int equal = SecondsEqualDuring(900);
  EXPECT_GT(rig->Sim().GetWireStats().duplicated, 10u);
  EXPECT_GT(rig->Sim().GetWireStats().reordered, 10u);
  std::printf("duplicates and reordering, seed %u: list right %d of 900 s\n", GetParam(), equal);
  rig->Sim().Faults().duplicate = 0;
  rig->Sim().Faults().reorder = 0;
  rig->Seconds(5);  // the last held datagrams arrive
  ExpectRepairAfterRefresh("duplicates and reordering");
}

// A long call list under loss: blocks are lost and sent again, ACKs are lost
// and blocks repeated. A completed transfer must leave the list right; one the
// system gives up leaves it as it was, until the next request.
TEST_P(FaultScenario, DataBlocksLostMidTransfer) {
  RigOptions options;
  options.seed = GetParam();
  options.officeDay = false;
  options.heartbeatMs = 0;  // only the transfer moves while the network is bad
  StartRig(options);
  for (uint32_t id = 100; id < 160; ++id) {
    rig->Sim().AddCall(id % 2 ? OutgoingCall(id, "Sales", 202) : RingingCall(id, "Stores", 203));
  }
  rig->Pump();
  ASSERT_EQ(rig->Difference(), "");
  Unheard([&] {
    for (uint32_t id = 100; id < 120; ++id) {
      rig->Sim().DeleteCall(id % 2 ? pbxsim::SimCallKey{id, 1, 0} : pbxsim::SimCallKey{id, 2, 1});
    }
    for (uint32_t id = 120; id < 130; ++id) {
      pbxsim::SimCall call = OutgoingCall(id, "Accounts", 204);
      call.holdCode = 1;
      call.musicOn = 1;
      rig->Sim().AddCall(call);
    }
    for (uint32_t id = 200; id < 210; ++id) rig->Sim().AddCall(RingingCall(id, "Workshop", 205));
  });
  ASSERT_NE(rig->Difference(), "");

  rig->Sim().Faults().loss = 0.15;
  const pbxsim::SimulatorStats before = rig->Sim().Stats();
  // The user presses Refresh until the request gets through.
  while (rig->Sim().Stats().callListRequests == before.callListRequests) {
    rig->Link().RequestCallList();
    rig->Pump();
  }
  while (rig->Sim().Stats().transfersCompleted + rig->Sim().Stats().transfersAbandoned ==
         before.transfersCompleted + before.transfersAbandoned) {
    rig->Second();
  }
  rig->Sim().Faults().loss = 0;
  const pbxsim::SimulatorStats& after = rig->Sim().Stats();
  EXPECT_GT(after.retransmissions, before.retransmissions);
  const bool completed = after.transfersCompleted > before.transfersCompleted;
  std::printf("lost blocks, seed %u: transfer %s after %llu retransmissions\n", GetParam(),
              completed ? "completed" : "abandoned",
              static_cast<unsigned long long>(after.retransmissions - before.retransmissions));
  if (completed) {
    // The link ACKs the last block before the system counts the transfer
    // complete, so the list it read is the whole one.
    EXPECT_EQ(rig->Difference(), "");
  } else {
    rig->Link().RequestCallList();
    EXPECT_GE(rig->SecondsUntilEqual(5), 0) << rig->Difference();
  }
}

TEST_P(FaultScenario, SystemRestartsAndNumbersFramesFromOne) {
  StartOffice();
  rig->Seconds(120);
  ASSERT_EQ(rig->Difference(), "");
  // Warm: the sessions survive, the numbering starts again at 1. The calls
  // that changed meanwhile were not reported.
  Unheard([&] {
    rig->Sim().AddCall(OutgoingCall(900, "Manager", 206));
    rig->Sim().Restart(true);
  });
  rig->Sim().Restart(true);
  const int warm = rig->SecondsUntilEqual(kNextFrameRepair);
  EXPECT_GE(warm, 0) << rig->Difference();
  EXPECT_TRUE(rig->Link().IsLoggedIn());
  rig->Seconds(120);

  // Cold: every session is dropped; the system answers nobody until the link
  // logs in again after its silence.
  rig->Sim().Restart(false);
  const uint64_t relogins = rig->Count(LinkEvent::ReloginStarted);
  int silent = 0;
  while (rig->Count(LinkEvent::ReloginStarted) == relogins && silent < 72) {
    rig->Second();
    ++silent;
  }
  EXPECT_LE(silent, 71);  // the re-login comes after 71 s without a datagram
  const int cold = rig->SecondsUntilEqual(kNextFrameRepair);
  EXPECT_GE(cold, 0) << rig->Difference();
  EXPECT_TRUE(rig->Link().IsLoggedIn());
  rig->Seconds(60);
  EXPECT_EQ(rig->Difference(), "");
  std::printf("restart, seed %u: warm repaired in %d s, cold in %d s after the re-login\n",
              GetParam(), warm, cold);
}

TEST_P(FaultScenario, SystemSilentForTwoMinutesThenBack) {
  StartOffice();
  rig->Seconds(100);
  ASSERT_EQ(rig->Difference(), "");
  std::vector<uint64_t> relogins;
  rig->onEvent = [&relogins](LinkEvent event, uint64_t tick) {
    if (event == LinkEvent::ReloginStarted) relogins.push_back(tick);
  };
  // Silence starts right after a datagram from the event port.
  while (rig->Link().State().SilenceTicks != 0) rig->Second();
  const uint64_t start = rig->Ticks();
  rig->Sim().Silence(120000);
  rig->Seconds(125);
  rig->Sim().Silence(0);
  const int back = rig->SecondsUntilEqual(kSilenceRepair);
  EXPECT_GE(back, 0) << rig->Difference();
  ASSERT_GE(relogins.size(), 2u);
  // The first attempt at the 71st tick without a datagram, then every 9th.
  EXPECT_EQ(relogins[0], start + 71);
  for (size_t i = 1; i < relogins.size(); ++i) EXPECT_EQ(relogins[i], relogins[i - 1] + 9);
  // When the system's periodic frame of the old session comes back before the
  // next attempt, the call list is fetched on its gap and the link follows the
  // calls while not logged in; once the system drops that session, the
  // silence brings a new login.
  int loggedOut = 0;
  while (!rig->Link().IsLoggedIn() && loggedOut < 180 + 80) {
    rig->Second();
    ++loggedOut;
  }
  EXPECT_TRUE(rig->Link().IsLoggedIn());
  rig->Seconds(120);
  EXPECT_EQ(rig->Difference(), "");
  std::printf(
      "silence, seed %u: %zu re-logins, right again %d s after the silence, logged in %d s "
      "later\n",
      GetParam(), relogins.size(), back, loggedOut);
}

TEST_P(FaultScenario, RefreshStorm) {
  StartOffice();
  rig->Seconds(30);
  const uint64_t requestsBefore = rig->Sim().Stats().callListRequests;
  for (int i = 0; i < 300; ++i) rig->Sim().SendRefresh();
  rig->Pump();
  // Then one every 100 ms for a minute, while the office goes on.
  for (int second = 0; second < 60; ++second) {
    for (int i = 0; i < 10; ++i) {
      rig->Sim().SendRefresh();
      rig->Run(100);
    }
    rig->Tick();
  }
  const uint64_t requests = rig->Sim().Stats().callListRequests - requestsBefore;
  // Each REFRESH while synchronised asks once; while waiting for the sync
  // line only every 10th text frame does.
  EXPECT_GT(requests, 0u);
  EXPECT_LE(requests, 900u);
  const int repair = rig->SecondsUntilEqual(kRefreshRepair);
  EXPECT_GE(repair, 0) << rig->Difference();
  rig->Seconds(120);
  EXPECT_EQ(rig->Difference(), "");
  std::printf("REFRESH storm, seed %u: %llu requests for 900 REFRESH lines, right %d s after\n",
              GetParam(), static_cast<unsigned long long>(requests), repair);
}

// Junk on the event and file-transfer ports from the system's own addresses,
// and from a stranger's port: short frames, frames with wild sequence numbers,
// DATA-like blocks, datagrams longer than the receive buffer.
TEST_P(FaultScenario, StrangerAndGarbageOnTheSamePorts) {
  StartOffice();
  rig->Sim().Faults().reorder = 0.3;  // spreads transfers out so junk lands inside them
  UdpSocket stranger;
  std::string error;
  ASSERT_TRUE(stranger.Open(kLoopbackAddress, 0, &error)) << error;
  std::mt19937 random(GetParam());
  auto byte = [&random] { return static_cast<uint8_t>(random() & 0xFF); };
  for (int second = 0; second < 300; ++second) {
    if (second % 7 == 0) rig->Sim().InjectGarbage(5);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> junk(1 + random() % 60);
      for (uint8_t& b : junk) b = byte();
      if (i == 1) {  // a DATA-like block: opcode 3, any block number
        junk.resize(4 + random() % 600);
        junk[0] = 0;
        junk[1] = 3;
      }
      if (i == 2 && second % 10 == 0) junk.assign(1601 + random() % 3000, 'x');
      stranger.SendTo(kLoopbackAddress, rig->Link().LocalPort(), junk.data(), junk.size());
    }
    rig->Second();
  }
  rig->Sim().Faults().reorder = 0;
  EXPECT_GT(rig->Sim().Stats().framesSent, 50u);
  ExpectRepairAfterRefresh("garbage");
}

// A call whose line is longer than the 1600-byte receive buffer: the frame is
// dropped, the next frame shows the gap, and the call list brings the call in
// (its long texts cut to 511 bytes).
TEST_P(FaultScenario, FramesLongerThanTheReceiveBuffer) {
  StartOffice();
  rig->Seconds(30);
  pbxsim::SimCall call = OutgoingCall(950, std::string(700, 'A'), 209);
  call.bName = std::string(600, 'B');
  call.calledName = std::string(500, 'C');
  rig->Sim().AddCall(call);
  rig->Pump();
  EXPECT_EQ(rig->Calls().FindRecord(CallKey{950, 1, false}), nullptr);  // the frame was dropped
  const int repair = rig->SecondsUntilEqual(kNextFrameRepair);
  EXPECT_GE(repair, 0) << rig->Difference();
  const CallRecord* record = rig->Calls().FindRecord(CallKey{950, 1, false});
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->aName.Size(), CallText::kMaxLength);
  rig->Seconds(60);
  EXPECT_EQ(rig->Difference(), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaultScenario, ::testing::Values(1u, 2u, 3u, 4u, 5u));

// One CALL event lost more than 10 s after the last request: the next frame
// from the system (an event, a keepalive answer or its periodic status frame)
// shows the gap, and the new call list repairs the list.
TEST(ProtocolRepair, LostEventIsRepairedAtTheNextFrame) {
  RigOptions options;
  options.officeDay = false;
  LoopbackRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(&error)) << error;
  rig.Sim().AddCall(OutgoingCall(10, "Sales", 202));
  rig.Seconds(30);
  ASSERT_EQ(rig.Difference(), "");
  rig.Sim().Faults().loss = 1.0;
  rig.Sim().AddCall(RingingCall(11, "Stores", 203));
  rig.Sim().Faults().loss = 0;
  rig.Pump();
  EXPECT_NE(rig.Difference(), "");
  const int repair = rig.SecondsUntilEqual(kNextFrameRepair);
  EXPECT_GT(repair, 0);
  EXPECT_LE(repair, 31);
}

// The limit of the protocol: a frame lost within 10 s after a call-list
// request leaves a gap the link ignores, so the list stays wrong until the
// next trigger — here the system's REFRESH five minutes later.
TEST(ProtocolRepair, LossRightAfterARequestWaitsForTheNextTrigger) {
  RigOptions options;
  options.officeDay = false;
  LoopbackRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(&error)) << error;
  rig.Sim().AddCall(OutgoingCall(10, "Sales", 202));
  rig.Seconds(30);
  rig.Link().RequestCallList();  // the Refresh command
  rig.Seconds(3);
  ASSERT_EQ(rig.Difference(), "");
  rig.Sim().Faults().loss = 1.0;
  rig.Sim().DeleteCall({10, 1, 0});
  rig.Sim().Faults().loss = 0;
  rig.Seconds(2);
  rig.Sim().AddCall(OutgoingCall(11, "Stores", 203));  // its frame shows the gap: ignored
  rig.Pump();
  EXPECT_EQ(rig.Link().State().SubscribeTicks, 5);
  rig.Seconds(300);
  EXPECT_NE(rig.Difference(), "");  // the call that ended is still shown
  rig.Sim().SendRefresh();
  EXPECT_GE(rig.SecondsUntilEqual(2), 0) << rig.Difference();
}

// The other limit: a call-list transfer the system gives up (no ACK came
// back) leaves the list as it was; the sync line still opens the live stream,
// and nothing asks again until the next trigger.
TEST(ProtocolRepair, AbandonedTransferWaitsForTheNextTrigger) {
  RigOptions options;
  options.officeDay = false;
  options.heartbeatMs = 0;
  LoopbackRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(&error)) << error;
  rig.Sim().AddCall(OutgoingCall(10, "Sales", 202));
  rig.Seconds(30);
  rig.Sim().Faults().loss = 1.0;
  rig.Sim().DeleteCall({10, 1, 0});
  rig.Sim().Faults().loss = 0;
  // The request gets through and the system sends block 1, which never
  // arrives; neither does any repetition of it.
  const uint64_t abandoned = rig.Sim().Stats().transfersAbandoned;
  rig.Link().RequestCallList();
  rig.Sim().Poll();
  rig.Sim().Faults().loss = 1.0;
  uint8_t lost[2048];
  ASSERT_GE(::recv(rig.Link().SocketHandle(), lost, sizeof lost, 0), 4);
  rig.Run(4500);  // the fifth sending of block 1 is lost too
  rig.Sim().Faults().loss = 0;
  rig.Run(1000);  // the system gives up and sends the sync line
  ASSERT_GT(rig.Sim().Stats().transfersAbandoned, abandoned);
  EXPECT_EQ(rig.Link().State().SyncWait, 0);
  rig.Seconds(300);
  EXPECT_NE(rig.Difference(), "");
  rig.Sim().SendRefresh();
  EXPECT_GE(rig.SecondsUntilEqual(2), 0) << rig.Difference();
}

}  // namespace
}  // namespace linnet::reliability
