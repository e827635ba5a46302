// MgNIC::ReceivePending fed arbitrary datagrams over loopback. The input is a
// sequence of records [control][length][datagram]: bit 0 of the control byte
// sends the datagram from the socket bound to the link's event port (an event
// frame) instead of from another port (a file-transfer packet), bit 3 from
// another address (127.0.0.2), which must change nothing but the link's count
// of strangers; bit 1 runs the link's Tick and bit 2 the manager's TickSecond
// afterwards. Datagrams longer
// than the link's 1600-byte buffer are sent too and must be dropped whole.
// The sockets live for the whole run; each input gets a fresh session (link
// and call record manager), logged in at 127.0.0.1, so no input continues
// another.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "link/mgnic.h"
#include "link/transfer_buffer.h"
#include "link_harness.h"
#include "platform/udp_socket/udp_socket.h"

using namespace linnet;

namespace {

constexpr uint32_t kStrangerAddress = 0x7F000002;  // 127.0.0.2, routed on loopback too

struct Peers {
  UdpSocket event;     // the "system's" event port
  UdpSocket other;     // any other port: file-transfer packets
  UdpSocket stranger;  // another machine
  Peers() {
    std::string error;
    fuzz::Require(event.Open(kLoopbackAddress, 0, &error), "cannot open the event socket");
    fuzz::Require(other.Open(kLoopbackAddress, 0, &error), "cannot open the other socket");
    fuzz::Require(stranger.Open(kStrangerAddress, 0, &error), "cannot open the stranger's socket");
  }
  LinkPorts Ports() const {
    LinkPorts ports;
    ports.event = event.LocalPort();
    ports.tftp = other.LocalPort();
    return ports;
  }
};

Peers& SharedPeers() {
  static Peers peers;
  return peers;
}

// Throws away what the link sent (login, ACKs, requests, keepalives).
void Drain(UdpSocket& socket) {
  uint8_t buffer[2048];
  while (socket.ReceiveFrom(buffer, sizeof buffer) >= 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Peers& peers = SharedPeers();
  TransferBuffer::Shared().Store(1, nullptr, 0, 1);  // no input continues another's transfer

  {
    fuzz::LinkHarness harness(/*showRasCalls=*/false, /*now=*/45000.5, peers.Ports(),
                              LinkSocket::Open);
    MgNIC& link = harness.Link();
    const uint16_t linkPort = link.LocalPort();
    link.LoginAtStartup(kLoopbackAddress, "lanterns");  // no answer: just sets the address

    fuzz::RecordReader records(data, size);
    uint8_t control = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    while (records.Next(&control, &bytes, &length)) {
      const bool stranger = (control & 8) != 0;
      UdpSocket& from = stranger ? peers.stranger : (control & 1) ? peers.event : peers.other;
      const uint64_t strangersBefore = link.StrangerDatagrams();
      const size_t recordsBefore = harness.Manager().RecordCount();
      const int missedBefore = harness.missed.RowCount();
      const bool sent = from.SendTo(kLoopbackAddress, linkPort, bytes, length);
      for (int passes = 0; passes < 4 && Readable(link.SocketHandle()); ++passes) {
        harness.session.ReceivePending();
      }
      if (stranger && sent && length <= MgNIC::kReceiveBufferSize) {
        fuzz::Require(link.StrangerDatagrams() == strangersBefore + 1,
                      "a stranger's datagram was not counted");
        fuzz::Require(harness.Manager().RecordCount() == recordsBefore &&
                          harness.missed.RowCount() == missedBefore,
                      "a stranger's datagram changed the calls");
      }
      if (control & 2) link.Tick();
      if (control & 4) harness.Manager().TickSecond();
      harness.Check();
    }
    // The link reads at most two datagrams per pass; whatever is left goes
    // with its socket.
    if (link.IsLoggedIn()) link.Logout();  // as the link's destruction does
    harness.Check();
  }
  Drain(peers.event);
  Drain(peers.other);
  return 0;
}
