#pragma once

#include <poll.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pbxsim/event_frame.h"
#include "pbxsim/pbx_simulator.h"
#include "pbxsim/system_password.h"
#include "pbxsim/tftp_packet.h"
#include "udp_test_client.h"

// A simulator on ephemeral loopback ports with a virtual clock, and a raw
// client to talk to it.
namespace linnet::pbxsim::test {

class SimFixture : public ::testing::Test {
 public:
  void SetUp() override { StartSimulator(SimulatorOptions{}); }

  void StartSimulator(SimulatorOptions options) {
    options.clock = [this] { return clockMs; };
    options.heartbeatMs = heartbeatMs;
    sim = std::make_unique<PbxSimulator>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
  }

  // Lets the simulator handle what was just sent to it: waits (bounded) for
  // one of its sockets to become readable, then polls it.
  void Pump() {
    std::vector<pollfd> fds;
    for (int fd : sim->Fds()) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 1000);
    sim->Poll();
  }

  void Advance(uint32_t ms) {
    clockMs += ms;
    sim->Poll();
  }

  void SendFrame(UdpTestClient& from, uint32_t type, const std::string& payload = {}) {
    from.Send(sim->EventPort(), EncodeClientFrame(type, payload));
    Pump();
  }

  void Login(UdpTestClient& from, const std::string& password = "lanterns") {
    SendFrame(from, kFrameLogin, SystemScramble(password));
  }

  // The next frame from the event port, decoded; fails the test otherwise.
  SystemFrame NextFrame(UdpTestClient& at) {
    auto d = at.Receive();
    EXPECT_TRUE(d.has_value()) << "no frame";
    if (!d) return {};
    EXPECT_EQ(d->sourcePort, sim->EventPort());
    auto frame = ParseSystemFrame(d->bytes.data(), d->bytes.size());
    EXPECT_TRUE(frame.has_value()) << "unreadable frame";
    return frame.value_or(SystemFrame{});
  }

  void RequestCallList(UdpTestClient& from, const std::string& password = "lanterns",
                       const std::string& tag = "ln02") {
    from.Send(
        sim->TftpPort(),
        EncodeReadRequest("mgsystem/call_list/" + SystemScramble(password) + "/" + tag, "octet"));
    Pump();
  }

  // Receives and acknowledges DATA blocks until the short one; returns the
  // text and the number of blocks. `first` is block 1 when already taken.
  std::string ReceiveTransfer(UdpTestClient& at, int* blocks = nullptr,
                              uint16_t* fromPort = nullptr,
                              std::optional<Datagram> first = std::nullopt) {
    std::string text;
    for (int n = 1;; ++n) {
      auto d = n == 1 && first ? first : at.Receive();
      if (!d) {
        ADD_FAILURE() << "block " << n << " missing";
        return text;
      }
      EXPECT_GE(d->bytes.size(), 4u);
      EXPECT_EQ(d->bytes[0], 0);
      EXPECT_EQ(d->bytes[1], 3);
      EXPECT_EQ((d->bytes[2] << 8) | d->bytes[3], n);
      EXPECT_NE(d->sourcePort, sim->EventPort());
      EXPECT_NE(d->sourcePort, sim->TftpPort());
      if (fromPort) *fromPort = d->sourcePort;
      text.append(d->bytes.begin() + 4, d->bytes.end());
      at.Send(d->sourcePort, EncodeAck(static_cast<uint16_t>(n)));
      Pump();
      if (d->bytes.size() - 4 < kTftpBlockSize) {
        if (blocks) *blocks = n;
        return text;
      }
    }
  }

  uint32_t clockMs = 1000;
  uint32_t heartbeatMs = 0;  // off unless a test wants it
  std::unique_ptr<PbxSimulator> sim;
};

}  // namespace linnet::pbxsim::test
