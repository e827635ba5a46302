#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_traffic.h"
#include "link/link_ports.h"
#include "platform/udp_socket/udp_socket.h"

// The telephone system's side for the ingest benchmarks, on 127.0.0.1: it
// answers a login (frame 1), keepalives, "mgsystem/who_is" and the call-list
// request (an empty list followed by the sync line), so a real link gets
// logged in and synchronised; then it floods the link with prepared event
// frames from its event port, numbered on from the session, either as fast
// as the socket takes them or with at most `window` frames not yet consumed
// by the receiver. Serve() runs on a thread of its own; everything else on
// the thread that created it.
namespace linnet::bench {

class BenchSystem {
 public:
  bool Open(std::string* error);
  LinkPorts Ports() const;

  // Answers the link until `stop` is set.
  void Serve(const std::atomic<bool>& stop);
  // The client's port once it logged in (0 before), and whether the sync
  // line went out.
  uint16_t ClientPort() const { return clientPort_.load(); }
  bool Synced() const { return synced_.load(); }
  uint32_t NextSequence() const { return nextSequence_.load(); }

  struct FloodResult {
    uint64_t sent = 0;
    double seconds = 0;
  };
  // Sends `count` frames of `traffic` (cycling) to 127.0.0.1:`port`, numbered
  // from `firstSequence`. With a window, waits while `window` or more sent
  // frames are not yet counted in `consumed`.
  FloodResult Flood(uint16_t port, BenchTraffic& traffic, uint64_t count, uint32_t firstSequence,
                    uint64_t window, const std::atomic<uint64_t>& consumed);
  // Sends `count` frames of `traffic` (cycling) at `rate` frames a second,
  // evenly in steps of a millisecond, whatever the receiver takes; `sent`
  // counts them as they go.
  FloodResult Stream(uint16_t port, BenchTraffic& traffic, uint64_t count, uint32_t firstSequence,
                     double rate, std::atomic<uint64_t>& sent);

 private:
  void SendEvent(uint16_t port, uint32_t type, uint32_t subtype, const std::string& text);
  // One prepared frame to the client; false when our own socket stayed full.
  bool SendFrame(uint16_t port, const std::vector<uint8_t>& frame, int tries);

  UdpSocket event_;
  UdpSocket tftp_;
  UdpSocket data_;
  std::atomic<uint16_t> clientPort_{0};
  std::atomic<bool> synced_{false};
  std::atomic<uint32_t> nextSequence_{1};
};

}  // namespace linnet::bench
