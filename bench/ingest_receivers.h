#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "bench_system.h"
#include "calls/in_memory_row_list.h"
#include "link/call_line_sink.h"
#include "link/link_host.h"
#include "platform/udp_socket/udp_socket.h"
#include "session/session.h"

// The two receiving ends the ingest benchmarks compare on the same traffic:
// the headless core (the session over two InMemoryRowLists, no subscriber)
// served the way the monitor serves it, and a bare recvfrom() loop that does
// nothing with what it reads. Both count what they take in `consumed`, which
// a pacing sender reads from its own thread.
namespace linnet::bench {

// How long a receiver took and what it got.
struct ReceiveResult {
  uint64_t frames = 0;    // datagrams (bare) or CALL lines (core) taken
  uint64_t gaps = 0;      // frames missing from the numbering
  double seconds = 0;     // first to last frame
  double cpuSeconds = 0;  // the receiving thread's own CPU time for the whole receive
  double FramesPerSecond() const { return seconds > 0 ? (frames - 1) / seconds : 0; }
  double CpuNanosecondsPerFrame() const { return frames > 0 ? cpuSeconds * 1e9 / frames : 0; }
};

// The receive loop's end: `expected` frames taken, or nothing more for
// `quiet` after the sender said it was done.
struct ReceiveUntil {
  uint64_t expected = 0;
  const std::atomic<bool>* senderDone = nullptr;
  std::chrono::milliseconds quiet{300};
};

// What the session needs of a host; the clocks and sleep are real, messages
// are served by reading the socket, nothing is shown.
class BenchHost : public LinkHost {
 public:
  std::function<void()> pump;
  std::string ApplicationTitle() const override { return "Linnet"; }
  void SetCaption(const std::string&) override {}
  bool TimerEnabled() const override { return timer_; }
  void SetTimerEnabled(bool enabled) override { timer_ = enabled; }
  bool firstRun() const override { return false; }
  void ProcessMessages() override {
    if (pump) pump();
  }
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  double DateTime() override;
  void Beep(BeepKind) override {}
  MessageBoxAnswer MessageBox(const std::string&, const std::string&, MessageBoxButtons,
                              MessageBoxIcon) override {
    return MessageBoxAnswer::Ok;
  }

 private:
  bool timer_ = true;
};

class CoreReceiver : private CallLineSink {
 public:
  explicit CoreReceiver(LinkPorts ports);

  // Opens the socket and runs the program's start-up (log in, pause,
  // identify, subscribe); true once synchronised.
  bool Connect(std::string* error);
  // Sets SO_RCVBUF; the size the system granted.
  int SetReceiveBuffer(int bytes);
  uint16_t LocalPort() const { return session_.Link()->LocalPort(); }
  ReceiveResult Receive(const ReceiveUntil& until);

  std::atomic<uint64_t> consumed{0};
  InMemoryRowList active;
  InMemoryRowList missed;

  Session& GetSession() { return session_; }

 private:
  // The call lines, counted and timed as the link hands them over.
  void HandleCallLine(const char* line, size_t available) override;
  void ClearAll() override {}
  void BeginFullList() override {}
  void EndFullList() override {}

  BenchHost host_;
  Session session_;
  std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point last_;
};

class BareReceiver {
 public:
  bool Open(std::string* error) { return socket_.Open(kLoopbackAddress, 0, error); }
  int SetReceiveBuffer(int bytes);
  int ReceiveBufferSize() const;
  uint16_t LocalPort() const { return socket_.LocalPort(); }
  ReceiveResult Receive(const ReceiveUntil& until);

  std::atomic<uint64_t> consumed{0};

 private:
  UdpSocket socket_;
};

// Connects the core to the bench system, serving the start-up's requests
// from a thread of its own meanwhile.
bool ConnectServed(BenchSystem& system, CoreReceiver& core, std::string* error);

// One run: `frames` frames of `traffic` flooded into a receiver (with at
// most `window` not yet consumed; 0: unpaced), what it took and what was sent.
struct FloodFigures {
  ReceiveResult result;
  uint64_t sent = 0;
  uint64_t Lost() const { return sent > result.frames ? sent - result.frames : 0; }
};

template <typename Receiver>
FloodFigures FloodInto(BenchSystem& system, Receiver& receiver, BenchTraffic& traffic,
                       uint64_t frames, uint64_t window) {
  std::atomic<bool> done{false};
  BenchSystem::FloodResult flood;
  const uint32_t first = system.NextSequence();
  std::thread sender([&] {
    flood = system.Flood(receiver.LocalPort(), traffic, frames, first, window, receiver.consumed);
    done = true;
  });
  ReceiveUntil until;
  until.expected = frames;
  until.senderDone = &done;
  FloodFigures figures;
  figures.result = receiver.Receive(until);
  sender.join();
  figures.sent = flood.sent;
  return figures;
}

// SO_RCVBUF on a descriptor; the size the system granted (it doubles the
// request and caps it at net.core.rmem_max).
int SetReceiveBuffer(int fd, int bytes);
int ReceiveBufferSize(int fd);

}  // namespace linnet::bench
