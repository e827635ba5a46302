/*
 * Plays the telephone system on three loopback UDP sockets: event frames, TFTP requests, and data
 * blocks sent back from a third port. Serve, on its own thread, answers the link through login and
 * the call-list request, recording the client's port and the sync in atomics. Flood and Stream
 * then send prepared frames from the same event socket. nextSequence_ is shared: a login resets it
 * to 1, each SendEvent takes the next number, and a flood or stream leaves it one past its last
 * frame so later events continue the numbering.
 */
#include "bench_system.h"

#include <poll.h>
#include <sched.h>

#include <chrono>
#include <thread>

#include "pbxsim/event_frame.h"
#include "pbxsim/system_identity.h"
#include "pbxsim/tftp_packet.h"

namespace linnet::bench {

bool BenchSystem::Open(std::string* error) {
  // These calls short-circuit: once a socket fails, the ones after it are not opened, and error
  // holds that first failure.
  return event_.Open(kLoopbackAddress, 0, error) && tftp_.Open(kLoopbackAddress, 0, error) &&
         data_.Open(kLoopbackAddress, 0, error);
}

LinkPorts BenchSystem::Ports() const { return LinkPorts{tftp_.LocalPort(), event_.LocalPort()}; }

void BenchSystem::SendEvent(uint16_t port, uint32_t type, uint32_t subtype,
                            const std::string& text) {
  pbxsim::SystemFrame frame;
  // An atomic post-increment, so two senders get distinct numbers.
  frame.sequence = nextSequence_++;
  frame.type = type;
  frame.subtype = subtype;
  frame.form = pbxsim::CountedForm::Empty;
  frame.text = text;
  const std::vector<uint8_t> bytes = pbxsim::EncodeSystemFrame(frame);
  event_.SendTo(kLoopbackAddress, port, bytes.data(), bytes.size());
}

void BenchSystem::Serve(const std::atomic<bool>& stop) {
  uint8_t buffer[2048];
  while (!stop.load()) {
    pollfd fds[] = {{event_.Fd(), POLLIN, 0}, {tftp_.Fd(), POLLIN, 0}, {data_.Fd(), POLLIN, 0}};
    // The 20 ms timeout bounds how long a set stop goes unnoticed. A timeout or a poll error
    // simply loops again.
    if (::poll(fds, 3, 20) <= 0) continue;
    uint16_t port = 0;
    long n;
    // Each socket is read until ReceiveFrom returns a negative value, so one wakeup handles
    // everything that has queued.
    while ((n = event_.ReceiveFrom(buffer, sizeof buffer, nullptr, &port)) >= 0) {
      const auto frame = pbxsim::ParseClientFrame(buffer, static_cast<size_t>(n));
      if (!frame) continue;
      if (frame->type == pbxsim::kFrameLogin) {
        // Any password will do: a new session, numbered from 1.
        clientPort_ = port;
        nextSequence_ = 1;
        // The reset comes first, so the acceptance goes out as sequence 1.
        SendEvent(port, pbxsim::kFrameLoginAccepted, 0, {});
      } else if (frame->type == pbxsim::kFrameKeepAlive) {
        SendEvent(port, pbxsim::kFrameStatus, 0, {});
      }
    }
    while ((n = tftp_.ReceiveFrom(buffer, sizeof buffer, nullptr, &port)) >= 0) {
      const auto request = pbxsim::ParseReadRequest(buffer, static_cast<size_t>(n));
      if (!request) continue;
      const pbxsim::FileRequest file = pbxsim::ClassifyFileName(request->filename);
      if (file.kind == pbxsim::FileRequest::Kind::WhoIs) {
        const auto block = pbxsim::EncodeData(
            1, pbxsim::FormatDiscoveryLine(pbxsim::SystemIdentity{}, "127.0.0.1"));
        // The discovery reply leaves from the data socket, not the socket the request came to.
        data_.SendTo(kLoopbackAddress, port, block.data(), block.size());
      } else if (file.kind == pbxsim::FileRequest::Kind::CallList) {
        // An empty list, then the start of the live stream. Both reach the
        // client's one socket in this order.
        const auto block = pbxsim::EncodeData(1, "");
        data_.SendTo(kLoopbackAddress, port, block.data(), block.size());
        SendEvent(clientPort_, pbxsim::kFrameText, pbxsim::kSubtypeTextLine,
                  "CALLSYNC: " + file.tag + "\r\n");
        // synced_ is set only after the sync line is sent, so a waiter that sees it true knows
        // both messages went out.
        synced_ = true;
      }
    }
    while (data_.ReceiveFrom(buffer, sizeof buffer) >= 0) {
      // ACKs: every transfer is a single block.
    }
  }
}

// A full socket buffer on our side is worth a retry; the receiver's full
// buffer drops the datagram, which is what the unpaced and steady runs count.
bool BenchSystem::SendFrame(uint16_t port, const std::vector<uint8_t>& frame, int tries) {
  for (int i = 0; i < tries; ++i) {
    // A failed SendTo means our own buffer was full. sched_yield lets the receiver drain before
    // the next try.
    if (event_.SendTo(kLoopbackAddress, port, frame.data(), frame.size())) return true;
    sched_yield();
  }
  return false;
}

BenchSystem::FloodResult BenchSystem::Flood(uint16_t port, BenchTraffic& traffic, uint64_t count,
                                            uint32_t firstSequence, uint64_t window,
                                            const std::atomic<uint64_t>& consumed) {
  const auto start = std::chrono::steady_clock::now();
  FloodResult result;
  const size_t cycle = traffic.frames.size();
  for (uint64_t i = 0; i < count; ++i) {
    if (window > 0) {
      while (i - consumed.load(std::memory_order_acquire) >= window) sched_yield();
    }
    std::vector<uint8_t>& frame = traffic.frames[i % cycle];
    // The shared frame is rewritten in place before each send, so frame i carries firstSequence +
    // i even when the cycle repeats.
    SetSequence(frame, firstSequence + static_cast<uint32_t>(i));
    // sent counts only frames our socket accepted; datagrams dropped at the receiver still count.
    if (SendFrame(port, frame, 100000)) ++result.sent;
  }
  nextSequence_ = firstSequence + static_cast<uint32_t>(count);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

BenchSystem::FloodResult BenchSystem::Stream(uint16_t port, BenchTraffic& traffic, uint64_t count,
                                             uint32_t firstSequence, double rate,
                                             std::atomic<uint64_t>& sent) {
  const auto start = std::chrono::steady_clock::now();
  FloodResult result;
  const size_t cycle = traffic.frames.size();
  uint64_t i = 0;
  for (uint64_t millisecond = 1; i < count; ++millisecond) {
    // Sleeping until an absolute tick keeps lateness from adding up: after a late tick, the next
    // one sends the backlog at once.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(millisecond));
    // Frames due by tick m are rate × m / 1000, rounded down. At 2500 a second that is 2 by tick 1
    // and 5 by tick 2.
    const auto due = static_cast<uint64_t>(rate * static_cast<double>(millisecond) / 1000.0);
    for (; i < count && i < due; ++i) {
      std::vector<uint8_t>& frame = traffic.frames[i % cycle];
      SetSequence(frame, firstSequence + static_cast<uint32_t>(i));
      if (SendFrame(port, frame, 1000)) ++result.sent;
      sent.store(result.sent, std::memory_order_release);
    }
  }
  nextSequence_ = firstSequence + static_cast<uint32_t>(count);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace linnet::bench
