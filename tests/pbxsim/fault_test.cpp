/*
 * Tests the simulator's fault injection: loss, duplication, reordering, silence and garbage. These
 * faults act on datagrams as they leave or arrive, not on the frames the simulator numbers. Most
 * tests subscribe a client first, which uses sequence 1 for the login confirmation and 2 for the
 * sync line, so the numbers they check start at 3. AnswerPattern builds its own simulator with a
 * fixed seed, a frozen clock and no heartbeat, to show that which frames are dropped depends only
 * on the seed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_fixture.h"

namespace linnet::pbxsim::test {
namespace {

using FaultTest = SimFixture;

// Logs in, subscribes with an empty call list and drains what came.
void Subscribe(SimFixture& f, UdpTestClient& client) {
  f.Login(client);
  // Drains the login confirmation, so the transfer's first Receive gets a DATA block.
  client.ReceiveAll();
  f.RequestCallList(client);
  f.ReceiveTransfer(client);
  // Drains the CALLSYNC line that follows the transfer.
  client.ReceiveAll();
}

TEST_F(FaultTest, RefreshGoesToSubscribedClientsOnly) {
  UdpTestClient subscribed, loggedIn;
  Subscribe(*this, subscribed);
  Login(loggedIn);
  loggedIn.ReceiveAll();
  // The second client is logged in but not subscribed, so only the first one should get the
  // refresh.
  sim->SendRefresh();
  const SystemFrame refresh = NextFrame(subscribed);
  EXPECT_EQ(refresh.type, kFrameText);
  EXPECT_EQ(refresh.subtype, kSubtypeTextLine);
  EXPECT_EQ(refresh.text, "REFRESH:\r\n");
  EXPECT_EQ(refresh.sequence, 3u);  // confirmation 1, sync line 2
  EXPECT_TRUE(loggedIn.ReceiveAll().empty());
}

// Which of 40 keepalives got an answer, as a bit pattern.
std::string AnswerPattern(uint32_t seed, double loss) {
  SimulatorOptions options;
  options.seed = seed;
  uint32_t clock = 0;
  // A clock frozen at 0 and a heartbeat of 0 keep timer-driven frames out of the pattern, so only
  // the seeded loss decides each answer.
  options.clock = [&clock] { return clock; };
  options.heartbeatMs = 0;
  PbxSimulator sim(options);
  EXPECT_TRUE(sim.Start());
  UdpTestClient client;
  // Sends one frame and waits up to a second for a socket to become readable before polling, as
  // the fixture's Pump does, but against this local simulator.
  auto send = [&](uint32_t type, const std::string& payload) {
    client.Send(sim.EventPort(), EncodeClientFrame(type, payload));
    std::vector<pollfd> fds;
    for (int fd : sim.Fds()) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 1000);
    sim.Poll();
  };
  send(kFrameLogin, SystemScramble("lanterns"));
  // Loss is still 0 here, so the login is always confirmed before the pattern starts.
  EXPECT_TRUE(client.Receive());
  sim.Faults().loss = loss;
  std::string pattern;
  for (int i = 0; i < 40; ++i) {
    send(kFrameKeepAlive, "");
    pattern += client.Receive(0) ? '1' : '0';
  }
  return pattern;
}

TEST(FaultLoss, IsReproducibleWithAFixedSeed) {
  const std::string a = AnswerPattern(7, 0.3);
  EXPECT_EQ(a, AnswerPattern(7, 0.3));
  EXPECT_NE(a, AnswerPattern(8, 0.3));
  // With 30% loss over 40 keepalives about 28 answers are expected; the bounds 11 to 37 rule out
  // no loss and total loss.
  const auto answered = std::count(a.begin(), a.end(), '1');
  EXPECT_GT(answered, 10);
  EXPECT_LT(answered, 38);
  // Loss 0 answers every keepalive and loss 1 answers none, whatever the seed.
  EXPECT_EQ(AnswerPattern(7, 0), std::string(40, '1'));
  EXPECT_EQ(AnswerPattern(7, 1), std::string(40, '0'));
}

TEST_F(FaultTest, LostFramesStillUseUpTheirSequenceNumbers) {
  UdpTestClient client;
  Subscribe(*this, client);
  // Outgoing only: the wire decides per datagram, so with loss 1 nothing
  // arrives, yet the numbering goes on.
  sim->Faults().loss = 1;
  sim->SendRefresh();
  sim->SendRefresh();
  sim->Faults().loss = 0;
  sim->SendRefresh();
  // Sequences 3 and 4 went to the two lost refreshes, so the delivered one carries 5.
  EXPECT_EQ(NextFrame(client).sequence, 5u);
  EXPECT_EQ(sim->GetWireStats().lostOutgoing, 2u);
}

TEST_F(FaultTest, DuplicationSendsTheSameFrameTwice) {
  UdpTestClient client;
  Subscribe(*this, client);
  sim->Faults().duplicate = 1;
  sim->SendRefresh();
  auto all = client.ReceiveAll();
  ASSERT_EQ(all.size(), 2u);
  // The copy is byte for byte the same, including its sequence number; no new number is used.
  EXPECT_EQ(all[0].bytes, all[1].bytes);
}

TEST_F(FaultTest, ReorderingHoldsAFrameBackUntilLaterOnesPassed) {
  UdpTestClient client;
  Subscribe(*this, client);
  sim->Faults().reorder = 1;
  sim->Faults().reorderDelayMs = 250;
  // With reorder at 1 this frame is held back for reorderDelayMs.
  sim->SendRefresh();  // sequence 3, held
  sim->Faults().reorder = 0;
  sim->SendRefresh();  // sequence 4, straight out
  EXPECT_EQ(NextFrame(client).sequence, 4u);
  // The held frame is now the earliest timer, due 250 ms after it was sent.
  EXPECT_EQ(sim->MillisecondsToNextTimer(), 250);
  Advance(249);
  // One millisecond early the frame is still held; it leaves when the full 250 ms have passed.
  EXPECT_TRUE(client.ReceiveAll().empty());
  Advance(1);
  EXPECT_EQ(NextFrame(client).sequence, 3u);
}

TEST_F(FaultTest, SilenceNeitherAnswersNorSends) {
  UdpTestClient client;
  Subscribe(*this, client);
  // Silence lasts 70000 ms of clock time. During it the keepalive and login get no answer, and the
  // refresh is numbered but not sent.
  sim->Silence(70000);
  EXPECT_TRUE(sim->Silent());
  SendFrame(client, kFrameKeepAlive);
  sim->SendRefresh();
  Login(client);
  EXPECT_TRUE(client.ReceiveAll().empty());
  Advance(69999);
  EXPECT_TRUE(sim->Silent());
  Advance(1);
  // Silence ends exactly at 70000 ms.
  EXPECT_FALSE(sim->Silent());
  SendFrame(client, kFrameKeepAlive);
  // The refresh while silent was numbered and lost; the login was never heard.
  EXPECT_EQ(NextFrame(client).sequence, 4u);
}

TEST_F(FaultTest, GarbageIsUnreadableOnBothChannels) {
  UdpTestClient client;
  Login(client);
  client.ReceiveAll();
  sim->InjectGarbage(5);
  auto all = client.ReceiveAll();
  int fromEvent = 0, fromTftp = 0;
  for (const Datagram& d : all) {
    if (d.sourcePort == sim->EventPort()) ++fromEvent;
    if (d.sourcePort == sim->TftpPort()) {
      ++fromTftp;
      // TFTP garbage never starts with a zero byte followed by the DATA opcode, so a client cannot
      // take it for a block.
      EXPECT_FALSE(d.bytes[0] == 0 && d.bytes[1] == kOpData);
    }
  }
  EXPECT_EQ(fromEvent, 5);
  EXPECT_EQ(fromTftp, 5);
  // Garbage uses no sequence numbers.
  SendFrame(client, kFrameKeepAlive);
  EXPECT_EQ(NextFrame(client).sequence, 2u);
}

}  // namespace
}  // namespace linnet::pbxsim::test
