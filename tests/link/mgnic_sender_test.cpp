#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/mgnic.h"
#include "link/sender_check.h"
#include "support/fake_link_host.h"
#include "support/loopback_system.h"
#include "support/recording_call_sink.h"
#include "support/system_packets.h"

// The link takes event frames and DATA blocks only from the system's address.
// The system stands in on 127.0.0.1; a stranger sends from 127.0.0.2, which
// Linux routes on loopback too.
namespace linnet::testsupport {
namespace {

constexpr uint32_t kStrangerAddress = 0x7F000002;  // 127.0.0.2

TEST(SenderCheck, AnswersFromElsewhereOnlyForAddressesOfSeveralMachines) {
  const std::vector<uint32_t> networks = {0xC0A82AFF, 0x0A0000FF};  // 192.168.42.255, 10.0.0.255
  struct Case {
    uint32_t address;
    bool elsewhere;
  };
  for (const Case& c : std::vector<Case>{
           {0x7F000001, false},  // 127.0.0.1
           {0xC0A82A01, false},  // 192.168.42.1
           {0x0A0000FE, false},  // 10.0.0.254
           {0xC0A82BFF, false},  // 192.168.43.255: not one of this machine's networks
           {0x00000000, true},   // 0.0.0.0: this machine
           {0xFFFFFFFF, true},   // 255.255.255.255
           {0xC0A82AFF, true},   // 192.168.42.255, a network's broadcast
           {0x0A0000FF, true},
           {0xE0000001, true},   // 224.0.0.1, multicast
           {0xEFFFFFFF, true},   // 239.255.255.255
           {0xDFFFFFFF, false},  // 223.255.255.255
           {0xF0000000, false},  // 240.0.0.0
       }) {
    EXPECT_EQ(AnswersComeFromElsewhere(c.address, networks), c.elsewhere) << std::hex << c.address;
  }
  EXPECT_FALSE(AnswersComeFromElsewhere(0xC0A82AFF, {}));
}

class StrangerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(system.Ok()) << system.Error();
    std::string error;
    ASSERT_TRUE(link.OpenSocket(&error)) << error;
    linkPort = link.LocalPort();
    // The stranger even uses the system's event port number, on its own address.
    ASSERT_TRUE(strangerEvent.Open(kStrangerAddress, system.Ports().event, &error)) << error;
    ASSERT_TRUE(strangerData.Open(kStrangerAddress, 0, &error)) << error;

    host.onProcessMessages = [&] {
      if (!system.ReceiveEvents().empty()) system.SendEvent(linkPort, PlainFrame(1, 6));
      link.ReceivePending();
    };
    ASSERT_TRUE(link.LoginAtStartup(kLoopbackAddress, "abc"));
    host.onProcessMessages = nullptr;
    // A list of two calls from the system.
    for (const Bytes& block : DataBlocksFor("CALL: 1.1 a\r\nCALL: 2.1 b\r\n")) {
      system.SendData(linkPort, block);
    }
    ReceiveAll();
    calls.Clear();
    system.ReceiveAcks();
  }

  void ReceiveAll() {
    for (int i = 0; i < 10; ++i) link.ReceivePending();
  }
  void FromStranger(UdpSocket& socket, const Bytes& bytes) {
    socket.SendTo(kLoopbackAddress, linkPort, bytes.data(), bytes.size());
  }

  LoopbackSystem system;
  UdpSocket strangerEvent;
  UdpSocket strangerData;
  FakeLinkHost host;
  RecordingCallSink calls;
  MgNIC link{host, calls, system.Ports()};
  uint16_t linkPort = 0;
};

// One 4-byte empty call list from anyone used to sweep every call.
TEST_F(StrangerTest, StrangersEmptyCallListIsDroppedUnanswered) {
  FromStranger(strangerData, DataBlockBytes(1, ""));
  ReceiveAll();
  EXPECT_TRUE(calls.calls.empty());
  EXPECT_EQ(link.StrangerDatagrams(), 1u);
  uint8_t buffer[64];
  EXPECT_LT(strangerData.ReceiveFrom(buffer, sizeof buffer), 0);  // no ACK
  EXPECT_TRUE(system.ReceiveAcks().empty());

  // The same from the system is a call list as ever: acknowledged, swept.
  system.SendData(linkPort, DataBlockBytes(1, ""));
  ReceiveAll();
  EXPECT_EQ(calls.Trace(), (std::vector<std::string>{"Begin", "End"}));
  const std::vector<Datagram> acks = system.ReceiveAcks();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(Hex(acks[0].bytes), "00 04 00 01");
  EXPECT_EQ(link.StrangerDatagrams(), 1u);
}

TEST_F(StrangerTest, StrangersEventFramesAreDroppedFromAnyPort) {
  link.RequestCallList();
  system.SendEvent(linkPort, TextFrame(2, "CALLSYNC: ln02\r\n"));
  ReceiveAll();
  ASSERT_EQ(link.State().SyncWait, 0);
  link.Tick();
  ASSERT_EQ(link.State().SilenceTicks, 1);

  // Its CALL line, its REFRESH and a frame numbered 1 change nothing, and
  // are no sign of the system's life.
  FromStranger(strangerEvent, TextFrame(3, "CALL: 9.1 stranger\r\n"));
  FromStranger(strangerEvent, TextFrame(4, "REFRESH:\r\n"));
  FromStranger(strangerData, TextFrame(1, "CALL: 8.1 other port\r\n"));
  ReceiveAll();
  EXPECT_TRUE(calls.calls.empty());
  EXPECT_EQ(link.State().LastSequence, 2u);
  EXPECT_EQ(link.State().SilenceTicks, 1);
  EXPECT_EQ(link.State().SyncWait, 0);
  EXPECT_EQ(system.ReceiveRequests().size(), 1u);  // the request above only
  EXPECT_EQ(link.StrangerDatagrams(), 3u);

  // The system's own next frame goes on from 2.
  system.SendEvent(linkPort, TextFrame(3, "CALL: 3.1 c\r\n"));
  ReceiveAll();
  EXPECT_EQ(calls.Lines(), (std::vector<std::string>{"CALL: 3.1 c\r"}));
}

}  // namespace
}  // namespace linnet::testsupport
