/*
 * Two receivers that take the same UDP flood and report how many frames came in, how many were
 * missing from the numbering, and the time from the first frame to the last. CoreReceiver runs the
 * full session, whose host pumps the socket through ReceiveAll and whose call lines arrive in
 * HandleCallLine. BareReceiver only reads datagrams and their sequence numbers. Both wait in Loop
 * and bump `consumed` with release ordering, and the sender thread reads that counter to pace
 * itself. Each Receive resets `consumed` to zero first, so the first frame of a run sets the start
 * time.
 */
#include "ingest_receivers.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include "bench_options.h"
#include "calls/call_time_text.h"
#include "platform/system_clock/system_clock.h"

namespace linnet::bench {

namespace {

using Clock = std::chrono::steady_clock;

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

// The common shape of both loops: take what is there, and when nothing is,
// wait a little and look whether the run is over.
template <typename TakeAll>
void Loop(int fd, const ReceiveUntil& until, const std::atomic<uint64_t>& consumed,
          TakeAll takeAll) {
  Clock::time_point lastData = Clock::now();
  // Polls in 10 ms steps. Without `senderDone`, the loop ends only when `expected` is reached.
  // Example: 1000 expected, 3 lost, sender done: the loop stops at 997 once the socket has been
  // quiet for `quiet` (300 ms by default).
  while (consumed.load() < until.expected) {
    if (WaitReadable(fd, 10)) {
      takeAll();
      // Only a readable socket restarts the quiet period, so the sender finishing does not end the
      // run while data still arrives.
      lastData = Clock::now();
      continue;
    }
    if (until.senderDone && until.senderDone->load() && Clock::now() - lastData > until.quiet) {
      break;
    }
  }
}

}  // namespace

uint32_t BenchHost::TickCount() { return MonotonicTickCount(); }

void BenchHost::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

double BenchHost::DateTime() { return CurrentDateTime(); }

int SetReceiveBuffer(int fd, int bytes) {
  // The result of setsockopt is not checked; the caller sees only what getsockopt then reports.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  return ReceiveBufferSize(fd);
}

int ReceiveBufferSize(int fd) {
  int granted = 0;
  socklen_t length = sizeof granted;
  // If getsockopt fails, `granted` stays 0.
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  return granted;
}

SessionSetup Setup(LinkPorts ports) {
  SessionSetup setup;
  setup.ports = ports;
  setup.showRasCalls = [] { return true; };
  return setup;
}

CoreReceiver::CoreReceiver(LinkPorts ports) : session_(host_, active, missed, Setup(ports)) {
  // ProcessMessages calls this pump, so the session's own waits read the socket.
  host_.pump = [this] { session_.ReceiveAll(); };
  session_.TapCallLines(this);
}

void CoreReceiver::HandleCallLine(const char*, size_t) {
  const Clock::time_point now = Clock::now();
  // `consumed` is zero only before the first line after Receive's reset.
  if (consumed.load(std::memory_order_relaxed) == 0) first_ = now;
  last_ = now;
  consumed.fetch_add(1, std::memory_order_release);
}

bool CoreReceiver::Connect(std::string* error) {
  if (!session_.OpenLink(error)) return false;
  if (!session_.Start(kLoopbackAddress, "lanterns")) {
    if (error) *error = "the bench system did not confirm the login";
    return false;
  }
  // Up to 200 rounds of a 10 ms sleep and a read: about two seconds for the sync line.
  for (int i = 0; i < 200 && !session_.Synchronised(); ++i) {
    host_.Sleep(10);
    session_.ReceiveAll();
  }
  if (!session_.Synchronised()) {
    if (error) *error = "no sync line from the bench system";
    return false;
  }
  return true;
}

bool ConnectServed(BenchSystem& system, CoreReceiver& core, std::string* error) {
  std::atomic<bool> stopServing{false};
  // Serve runs until `stopServing` is set. The join comes before return because the thread holds a
  // reference to that local.
  std::thread server([&] { system.Serve(stopServing); });
  const bool connected = core.Connect(error);
  stopServing = true;
  server.join();
  return connected;
}

int CoreReceiver::SetReceiveBuffer(int bytes) {
  return bench::SetReceiveBuffer(session_.SocketHandle(), bytes);
}

// As the monitor serves readiness: passes while data waits.
ReceiveResult CoreReceiver::Receive(const ReceiveUntil& until) {
  consumed = 0;
  const uint32_t sequenceBefore = session_.Link()->State().LastSequence;
  // Loop runs on this thread, so this is the CPU time of the receive itself.
  const double cpuBefore = ThreadCpuSeconds();
  Loop(session_.SocketHandle(), until, consumed, [this] { session_.ReceiveAll(); });
  ReceiveResult result;
  result.cpuSeconds = ThreadCpuSeconds() - cpuBefore;
  result.frames = consumed.load();
  result.seconds = std::chrono::duration<double>(last_ - first_).count();
  // Every frame of the flood carries one line; what did not arrive is a gap.
  const uint64_t numbered = session_.Link()->State().LastSequence - sequenceBefore;
  // Example: LastSequence 500 before and 1500 after with 990 lines taken gives 10 gaps. Fewer
  // numbered than taken gives 0.
  result.gaps = numbered > result.frames ? numbered - result.frames : 0;
  return result;
}

int BareReceiver::ReceiveBufferSize() const { return bench::ReceiveBufferSize(socket_.Fd()); }

int BareReceiver::SetReceiveBuffer(int bytes) {
  return bench::SetReceiveBuffer(socket_.Fd(), bytes);
}

ReceiveResult BareReceiver::Receive(const ReceiveUntil& until) {
  consumed = 0;
  uint8_t buffer[1600];
  uint32_t lastSequence = 0;
  uint64_t gaps = 0;
  Clock::time_point first, last;
  Loop(socket_.Fd(), until, consumed, [&] {
    long n;
    // Drains every queued datagram until ReceiveFrom returns a negative value, then goes back to
    // polling.
    while ((n = socket_.ReceiveFrom(buffer, sizeof buffer)) >= 0) {
      const uint32_t sequence = FrameSequence(buffer, static_cast<size_t>(n));
      // A lastSequence of zero means nothing has been seen yet, so the first frame counts no gap.
      // Example: 7 then 10 adds 2 (8 and 9). Repeated or earlier numbers add nothing.
      if (lastSequence != 0 && sequence > lastSequence + 1) gaps += sequence - lastSequence - 1;
      lastSequence = sequence;
      last = Clock::now();
      if (consumed.load(std::memory_order_relaxed) == 0) first = last;
      consumed.fetch_add(1, std::memory_order_release);
    }
  });
  // cpuSeconds stays 0 for the bare receiver.
  ReceiveResult result;
  result.frames = consumed.load();
  result.gaps = gaps;
  result.seconds = std::chrono::duration<double>(last - first).count();
  return result;
}

}  // namespace linnet::bench
