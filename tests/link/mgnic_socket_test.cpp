/*
 * Drives the link over a real UDP socket against a loopback system that records what the link
 * sends on each channel and sends event frames and data blocks from chosen ports. The fixture
 * opens the link's socket before each test. LogIn completes a login by answering each event
 * datagram from inside the host's message hook. The tests check the bytes of outgoing frames and
 * requests, keepalive timing on the tick count, how many datagrams one ReceivePending call reads,
 * data-block acks, and how the source port picks event or file-transfer handling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/mgnic.h"
#include "support/fake_link_host.h"
#include "support/loopback_system.h"
#include "support/recording_call_sink.h"
#include "support/system_packets.h"

// The link on a real socket against a stand-in for the system on 127.0.0.1.
namespace linnet::testsupport {
namespace {

class SocketSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(system.Ok()) << system.Error();
    std::string error;
    ASSERT_TRUE(link.OpenSocket(&error)) << error;
    ASSERT_GE(link.SocketHandle(), 0);
    // Cached because every test addresses the link through this port and compares it with the
    // source port of recorded datagrams.
    linkPort = link.LocalPort();
    ASSERT_NE(linkPort, 0);
  }

  // Logs in at 127.0.0.1; the system answers the login frame with sequence 1.
  void LogIn() {
    // While LoginAtStartup waits, this hook records each login datagram and answers it. It then
    // lets the link read the answer, so the login completes inside that wait.
    host.onProcessMessages = [&] {
      for (const Datagram& d : system.ReceiveEvents()) {
        received.push_back(d);
        system.SendEvent(linkPort, PlainFrame(1, 6));
      }
      link.ReceivePending();
    };
    ASSERT_TRUE(link.LoginAtStartup(kLoopbackAddress, "abc"));
    // Cleared so that later waits in a test get no automatic answer; WhoIs relies on this in the
    // next test.
    host.onProcessMessages = nullptr;
  }

  // ReceiveEvents hands over only what arrived since its last call, so each call here sees new
  // frames only. Byte 7 is the low byte of the big-endian type in bytes 4 to 7, and datagrams
  // shorter than 8 bytes are skipped.
  std::vector<Datagram> EventsOfType(uint8_t type) {
    std::vector<Datagram> out;
    for (const Datagram& d : system.ReceiveEvents()) {
      if (d.bytes.size() >= 8 && d.bytes[7] == type) out.push_back(d);
    }
    return out;
  }

  // Declared before link because link's initializer reads system.Ports(), and members are built in
  // declaration order.
  LoopbackSystem system;
  FakeLinkHost host;
  RecordingCallSink calls;
  MgNIC link{host, calls, system.Ports()};
  uint16_t linkPort = 0;
  std::vector<Datagram> received;
};

TEST_F(SocketSessionTest, LoginFrameGoesToTheEventPort) {
  LogIn();
  ASSERT_EQ(received.size(), 1u);
  // The frame holds four zero bytes, type 7, a zero 32-bit field, a zero byte, payload length 3,
  // and "ppp", which is the scrambled form of "abc".
  EXPECT_EQ(Hex(received[0].bytes), "00 00 00 00 00 00 00 07 00 00 00 00 00 03 70 70 70");
  EXPECT_EQ(received[0].sourcePort, linkPort);
  EXPECT_TRUE(link.IsLoggedIn());
}

TEST_F(SocketSessionTest, RequestsGoToTheFileTransferPort) {
  LogIn();
  link.RequestCallList();
  link.WhoIs();  // no answer: waits out its limit on the virtual clock
  const std::vector<Datagram> requests = system.ReceiveRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Built as opcode 0x00 0x01, then the file name with the scrambled password "ppp" and tag
  // "ln02", a zero, "octet" and a zero.
  Bytes callList = {0x00, 0x01};
  for (char c : std::string("mgsystem/call_list/ppp/ln02")) {
    callList.push_back(static_cast<uint8_t>(c));
  }
  callList.push_back(0);
  for (char c : std::string("octet")) callList.push_back(static_cast<uint8_t>(c));
  callList.push_back(0);
  EXPECT_EQ(Hex(requests[0].bytes), Hex(callList));
  // 24 bytes is the size of the who-is request.
  EXPECT_EQ(requests[1].bytes.size(), 24u);
  EXPECT_EQ(requests[1].sourcePort, linkPort);
}

TEST_F(SocketSessionTest, KeepAliveEveryThirtyTicksWhileLoggedIn) {
  LogIn();
  system.ReceiveEvents();
  const Bytes life = PlainFrame(0, 5);
  auto tick = [&](int count) {
    for (int i = 0; i < count; ++i) {
      link.HandleEventFrame(life.data(), static_cast<long>(life.size()));
      link.Tick();
    }
  };
  // After 29 ticks the count is one short of 30, so no type-6 keepalive may have gone out yet.
  tick(29);
  EXPECT_TRUE(EventsOfType(6).empty());
  tick(1);
  const std::vector<Datagram> first = EventsOfType(6);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(Hex(first[0].bytes), "00 00 00 00 00 00 00 06 00 00 00 00 00 00");
  // Thirty more ticks bring exactly one more keepalive, because EventsOfType sees only frames sent
  // since its previous call.
  tick(30);
  EXPECT_EQ(EventsOfType(6).size(), 1u);

  // Twenty ticks count; a logout stops the count without resetting it, so
  // the first keepalive after the next login comes ten ticks in.
  tick(20);
  link.Logout();
  EXPECT_EQ(Hex(EventsOfType(5).at(0).bytes), "00 00 00 00 00 00 00 05 00 00 00 00 00 00");
  tick(45);
  EXPECT_TRUE(EventsOfType(6).empty());
  LogIn();
  system.ReceiveEvents();
  // 20 ticks counted before the logout plus 10 after the login reach 30, so the keepalive comes on
  // the 10th tick and not the 9th.
  tick(9);
  EXPECT_TRUE(EventsOfType(6).empty());
  tick(1);
  EXPECT_EQ(EventsOfType(6).size(), 1u);
}

TEST_F(SocketSessionTest, TwoDatagramsPerReadinessThirdWaits) {
  for (uint32_t s = 1; s <= 3; ++s) system.SendEvent(linkPort, PlainFrame(s, 6));
  link.ReceivePending();
  // One ReceivePending reads at most two datagrams, so sequence 3 stays queued until the next
  // call.
  EXPECT_EQ(link.State().LastSequence, 2u);
  link.ReceivePending();
  EXPECT_EQ(link.State().LastSequence, 3u);
  link.ReceivePending();  // nothing waiting: no harm
  EXPECT_EQ(link.State().LastSequence, 3u);
}

TEST_F(SocketSessionTest, DataBlocksAreAcknowledgedToTheirSourcePort) {
  // 510 dots and "\r\n" fill the first 512-byte block exactly. The CALL line follows, and dashes
  // pad the text to 612 bytes, so DataBlocksFor yields one full block and a 100-byte block that
  // ends the transfer.
  std::string text = std::string(510, '.') + "\r\n" + "CALL: 1 over the wire\r\n";
  text.resize(612, '-');
  const std::vector<Bytes> blocks = DataBlocksFor(text);
  ASSERT_EQ(blocks.size(), 2u);
  for (const Bytes& b : blocks) system.SendData(linkPort, b);
  link.ReceivePending();
  const std::vector<Datagram> acks = system.ReceiveAcks();
  ASSERT_EQ(acks.size(), 2u);
  // Each ack is opcode 0x00 0x04 followed by the block number, high byte first.
  EXPECT_EQ(Hex(acks[0].bytes), "00 04 00 01");
  EXPECT_EQ(Hex(acks[1].bytes), "00 04 00 02");
  EXPECT_EQ(acks[0].sourcePort, linkPort);
  EXPECT_EQ(calls.Trace(),
            (std::vector<std::string>{"Begin", "Line:CALL: 1 over the wire\r", "End"}));
}

TEST_F(SocketSessionTest, RepeatedAndUnstorableBlocksAreStillAcknowledged) {
  system.SendData(linkPort, DataBlockBytes(1, std::string(512, 'a')));
  system.SendData(linkPort, DataBlockBytes(1, std::string(512, 'a')));
  link.ReceivePending();
  system.SendData(linkPort, DataBlockBytes(0, "zero"));
  system.SendData(linkPort, DataBlockBytes(64, "beyond"));
  link.ReceivePending();
  const std::vector<Datagram> acks = system.ReceiveAcks();
  ASSERT_EQ(acks.size(), 4u);
  EXPECT_EQ(Hex(acks[0].bytes), "00 04 00 01");
  EXPECT_EQ(Hex(acks[1].bytes), "00 04 00 01");
  EXPECT_EQ(Hex(acks[2].bytes), "00 04 00 00");
  // 64 is 0x40: each ack echoes the block number received, even when that block was not stored.
  EXPECT_EQ(Hex(acks[3].bytes), "00 04 00 40");
  // The short block 64 ends the transfer, but blocks 2 to 63 never came, so no full call list is
  // reported.
  EXPECT_EQ(calls.Count(RecordingCallSink::Kind::EndFullList), 0u);
}

TEST_F(SocketSessionTest, SourcePortDecidesTheChannel) {
  // The silence count is now 1, so the test can see whether the datagram below counts as a sign of
  // life.
  link.Tick();
  // An event frame from the data socket is a file-transfer packet: not DATA,
  // dropped, and no sign of life.
  system.SendData(linkPort, PlainFrame(1, 6));
  link.ReceivePending();
  EXPECT_FALSE(link.IsLoggedIn());
  EXPECT_EQ(link.State().SilenceTicks, 1);
  EXPECT_TRUE(system.ReceiveAcks().empty());
}

TEST_F(SocketSessionTest, DatagramLongerThanTheBufferIsDropped) {
  SystemFrame tooLong;
  tooLong.sequence = 1;
  // A text frame has 33 bytes before its text, so these datagrams are 1601 and 1600 bytes long.
  tooLong.text = std::string(1601 - 33, 'x');
  SystemFrame largest;
  largest.sequence = 2;
  largest.text = std::string(1600 - 33, 'y');
  ASSERT_EQ(tooLong.Build().size(), 1601u);
  system.SendEvent(linkPort, tooLong.Build());
  system.SendEvent(linkPort, largest.Build());
  link.ReceivePending();
  EXPECT_FALSE(link.IsLoggedIn());  // sequence 1 never arrived
  // LastSequence 2 shows that the 1600-byte frame was read in full after the longer one was
  // dropped.
  EXPECT_EQ(link.State().LastSequence, 2u);
}

TEST_F(SocketSessionTest, EmptyDatagramIsNoSignOfLife) {
  link.Tick();
  // An empty read is neither a failure nor a frame, so the silence count stays at 1.
  system.SendEvent(linkPort, Bytes{});
  link.ReceivePending();
  EXPECT_EQ(link.State().SilenceTicks, 1);
}

}  // namespace
}  // namespace linnet::testsupport
