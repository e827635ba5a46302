/*
 * Tests how the simulator handles sessions on the event port. It covers the login handshake and
 * its exact confirmation bytes, refusals, and per-session sequence numbers. It also covers the
 * rotating counted field, strangers, logout, heartbeat and timeout, warm and cold restarts, and
 * start-up errors. Each SimFixture test sends a frame and pumps the simulator, then reads the
 * answer with NextFrame. Time moves only through Advance on the fixture's virtual clock.
 */
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace linnet::pbxsim::test {
namespace {

using SessionTest = SimFixture;

TEST_F(SessionTest, LoginWithTheRightPasswordIsConfirmedWithSequenceOne) {
  UdpTestClient client;
  Login(client);
  // The raw datagram is read rather than through NextFrame, so every byte of the confirmation can
  // be compared.
  auto d = client.Receive();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sourcePort, sim->EventPort());
  // sequence 1, type 1, subtype 0, reserved long, counted field as the label
  // "Front Desk", two longs.
  std::vector<uint8_t> expected = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 10};
  const std::string label = "Front Desk";
  expected.insert(expected.end(), label.begin(), label.end());
  for (int v : {0, 0, 0, 0, 0, 0, 0, 1}) expected.push_back(static_cast<uint8_t>(v));
  EXPECT_EQ(d->bytes, expected);
  ASSERT_EQ(sim->Sessions().size(), 1u);
  // The session is recorded under the client's source port.
  EXPECT_EQ(sim->Sessions()[0].port, client.Port());
  EXPECT_EQ(sim->Stats().loginsAccepted, 1u);
}

TEST_F(SessionTest, WrongPasswordGetsNoAnswer) {
  UdpTestClient client;
  // Each wrong password is scrambled by Login like a right one and still refused.
  for (const char* wrong : {"lantern", "LANTERNS", ""}) {
    Login(client, wrong);
  }
  // The password sent in clear is refused too.
  SendFrame(client, kFrameLogin, "lanterns");
  EXPECT_TRUE(client.ReceiveAll().empty());
  EXPECT_TRUE(sim->Sessions().empty());
  // Three wrong scrambled passwords and the unscrambled right one make four refusals.
  EXPECT_EQ(sim->Stats().loginsRefused, 4u);
}

TEST_F(SessionTest, EachSessionNumbersItsFramesFromOne) {
  UdpTestClient first, second;
  Login(first);
  EXPECT_EQ(NextFrame(first).sequence, 1u);
  SendFrame(first, kFrameKeepAlive);
  SendFrame(first, kFrameKeepAlive);
  Login(second);
  SendFrame(first, kFrameKeepAlive);

  const SystemFrame a = NextFrame(first);
  EXPECT_EQ(a.sequence, 2u);
  // A keepalive is answered with a status frame, which takes the session's next number.
  EXPECT_EQ(a.type, kFrameStatus);
  EXPECT_EQ(NextFrame(first).sequence, 3u);
  // The third keepalive, sent after the second client logged in, still gets 4 here: the other
  // session has no effect on this numbering.
  EXPECT_EQ(NextFrame(first).sequence, 4u);
  EXPECT_EQ(NextFrame(second).sequence, 1u);

  // Logging in again starts the numbering again.
  Login(first);
  EXPECT_EQ(NextFrame(first).sequence, 1u);
}

TEST_F(SessionTest, CountedFieldRotatesThroughItsThreeForms) {
  UdpTestClient client;
  Login(client);
  SendFrame(client, kFrameKeepAlive);
  SendFrame(client, kFrameKeepAlive);
  SendFrame(client, kFrameKeepAlive);
  // The confirmation carries the label form, and each later frame moves to the next form in a
  // cycle of three.
  EXPECT_EQ(NextFrame(client).form, CountedForm::Label);
  EXPECT_EQ(NextFrame(client).form, CountedForm::LongValue);
  EXPECT_EQ(NextFrame(client).form, CountedForm::Empty);
  EXPECT_EQ(NextFrame(client).form, CountedForm::Label);
}

TEST_F(SessionTest, KeepAliveAndLogoutOfAStrangerAreIgnored) {
  UdpTestClient stranger;
  SendFrame(stranger, kFrameKeepAlive);
  SendFrame(stranger, kFrameLogout);
  SendFrame(stranger, 9);
  stranger.Send(sim->EventPort(), {1, 2, 3});
  Pump();
  EXPECT_TRUE(stranger.ReceiveAll().empty());
  // Of the four datagrams, none is answered and two are counted as unreadable.
  EXPECT_EQ(sim->Stats().unreadable, 2u);
}

TEST_F(SessionTest, LogoutIsAnsweredAndEndsTheSession) {
  UdpTestClient client;
  Login(client);
  SendFrame(client, kFrameLogout);
  // The answer to the logout comes after the confirmation and takes sequence 2, and the session is
  // then removed.
  EXPECT_EQ(NextFrame(client).sequence, 1u);
  const SystemFrame bye = NextFrame(client);
  EXPECT_EQ(bye.type, kFrameLogout);
  EXPECT_EQ(bye.sequence, 2u);
  EXPECT_TRUE(sim->Sessions().empty());
  SendFrame(client, kFrameKeepAlive);
  EXPECT_TRUE(client.ReceiveAll().empty());
}

TEST_F(SessionTest, HeartbeatAfterQuietAndTimeoutOfASilentClient) {
  // heartbeatMs is set before StartSimulator, which reads it to restart the simulator with the
  // heartbeat on.
  heartbeatMs = 20000;
  StartSimulator(SimulatorOptions{});
  UdpTestClient client;
  Login(client);
  EXPECT_EQ(NextFrame(client).sequence, 1u);
  Advance(19999);
  EXPECT_TRUE(client.ReceiveAll().empty());
  // The heartbeat comes after 20000 ms of quiet, not earlier.
  Advance(1);
  const SystemFrame beat = NextFrame(client);
  EXPECT_EQ(beat.type, kFrameStatus);
  EXPECT_EQ(beat.sequence, 2u);
  // The next heartbeat is planned a full period later.
  EXPECT_EQ(sim->MillisecondsToNextTimer(), 20000);

  // Nothing heard for three minutes: the session is forgotten.
  for (int i = 0; i < 8; ++i) Advance(20000);
  client.ReceiveAll();
  Advance(20000);
  // 200000 ms after login with only outgoing heartbeats, the session has been dropped, and a
  // keepalive is no longer answered.
  EXPECT_TRUE(sim->Sessions().empty());
  SendFrame(client, kFrameKeepAlive);
  EXPECT_TRUE(client.ReceiveAll().empty());
}

TEST_F(SessionTest, ColdRestartDropsSessionsAndWarmRestartNumbersFromOne) {
  UdpTestClient client;
  Login(client);
  SendFrame(client, kFrameKeepAlive);
  client.ReceiveAll();

  sim->Restart(/*warm=*/true);
  // After a warm restart each session is announced with a login-accepted frame numbered 1, and
  // later answers go on from there.
  const SystemFrame announce = NextFrame(client);
  EXPECT_EQ(announce.sequence, 1u);
  EXPECT_EQ(announce.type, kFrameLoginAccepted);
  SendFrame(client, kFrameKeepAlive);
  EXPECT_EQ(NextFrame(client).sequence, 2u);

  // The default restart is cold: sessions are dropped without any frame, and the client must log
  // in again.
  sim->Restart();
  EXPECT_TRUE(sim->Sessions().empty());
  EXPECT_TRUE(client.ReceiveAll().empty());
  SendFrame(client, kFrameKeepAlive);
  EXPECT_TRUE(client.ReceiveAll().empty());
  Login(client);
  EXPECT_EQ(NextFrame(client).sequence, 1u);
}

TEST(SimulatorStart, RefusesNonLoopbackAndBadAddresses) {
  for (const char* address : {"192.168.42.1", "0.0.0.0", "not an address"}) {
    SimulatorOptions options;
    options.address = address;
    PbxSimulator sim(options);
    std::string error;
    EXPECT_FALSE(sim.Start(&error)) << address;
    EXPECT_FALSE(error.empty());
    // A failed Start reports an error and leaves no socket open.
    EXPECT_TRUE(sim.Fds().empty());
  }
}

TEST(SimulatorStart, ReportsABusyPort) {
  PbxSimulator first;
  ASSERT_TRUE(first.Start());
  SimulatorOptions options;
  options.eventPort = first.EventPort();
  PbxSimulator second(options);
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  // The error names the event port that was taken by the first simulator.
  EXPECT_NE(error.find("event port"), std::string::npos) << error;
}

}  // namespace
}  // namespace linnet::pbxsim::test
