#include "ingest_receivers.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include "calls/call_time_text.h"

namespace linnet::bench {

namespace {

using Clock = std::chrono::steady_clock;

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

// The common shape of both loops: take what is there, and when nothing is,
// wait a little and look whether the run is over.
template <typename TakeAll>
void Loop(int fd, const ReceiveUntil& until, const std::atomic<uint64_t>& consumed,
          TakeAll takeAll) {
  Clock::time_point lastData = Clock::now();
  while (consumed.load() < until.expected) {
    if (Readable(fd, 10)) {
      takeAll();
      lastData = Clock::now();
      continue;
    }
    if (until.senderDone && until.senderDone->load() && Clock::now() - lastData > until.quiet) {
      break;
    }
  }
}

}  // namespace

uint32_t BenchHost::tickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void BenchHost::sleep(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

int SetReceiveBuffer(int fd, int bytes) {
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  return ReceiveBufferSize(fd);
}

int ReceiveBufferSize(int fd) {
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  return granted;
}

CoreReceiver::CoreReceiver(LinkPorts ports)
    : manager_(active, missed,
               CallContext{[this] { return link_.SystemFamily(); }, [] { return true; },
                           [] { return CurrentDateTime(); }}),
      link_(host_, *this, ports) {
  host_.pump = [this] { Pump(); };
}

void CoreReceiver::HandleCallLine(const char* line, size_t available) {
  manager_.HandleCallLine(line, available);
  const Clock::time_point now = Clock::now();
  if (consumed.load(std::memory_order_relaxed) == 0) first_ = now;
  last_ = now;
  consumed.fetch_add(1, std::memory_order_release);
}

// As the monitor serves readiness: ReceivePending while data waits.
void CoreReceiver::Pump() {
  const int fd = link_.SocketHandle();
  while (Readable(fd, 0)) link_.ReceivePending();
}

bool CoreReceiver::Connect(std::string* error) {
  if (!link_.OpenSocket(error)) return false;
  if (!link_.LoginAtStartup(kLoopbackAddress, "lanterns")) {
    if (error) *error = "the bench system did not confirm the login";
    return false;
  }
  link_.WhoIs();
  link_.RequestCallList();
  for (int i = 0; i < 200 && link_.State().SyncWait != 0; ++i) {
    host_.sleep(10);
    Pump();
  }
  if (link_.State().SyncWait != 0) {
    if (error) *error = "no sync line from the bench system";
    return false;
  }
  return true;
}

int CoreReceiver::SetReceiveBuffer(int bytes) {
  return bench::SetReceiveBuffer(link_.SocketHandle(), bytes);
}

ReceiveResult CoreReceiver::Receive(const ReceiveUntil& until) {
  consumed = 0;
  const uint32_t sequenceBefore = link_.State().LastSequence;
  Loop(link_.SocketHandle(), until, consumed, [this] { Pump(); });
  ReceiveResult result;
  result.frames = consumed.load();
  result.seconds = std::chrono::duration<double>(last_ - first_).count();
  // Every frame of the flood carries one line; what did not arrive is a gap.
  const uint64_t numbered = link_.State().LastSequence - sequenceBefore;
  result.gaps = numbered > result.frames ? numbered - result.frames : 0;
  return result;
}

int BareReceiver::ReceiveBufferSize() const { return bench::ReceiveBufferSize(socket_.fd()); }

int BareReceiver::SetReceiveBuffer(int bytes) {
  return bench::SetReceiveBuffer(socket_.fd(), bytes);
}

ReceiveResult BareReceiver::Receive(const ReceiveUntil& until) {
  consumed = 0;
  uint8_t buffer[1600];
  uint32_t lastSequence = 0;
  uint64_t gaps = 0;
  Clock::time_point first, last;
  Loop(socket_.fd(), until, consumed, [&] {
    long n;
    while ((n = socket_.receiveFrom(buffer, sizeof buffer)) >= 0) {
      const uint32_t sequence = FrameSequence(buffer, static_cast<size_t>(n));
      if (lastSequence != 0 && sequence > lastSequence + 1) gaps += sequence - lastSequence - 1;
      lastSequence = sequence;
      last = Clock::now();
      if (consumed.load(std::memory_order_relaxed) == 0) first = last;
      consumed.fetch_add(1, std::memory_order_release);
    }
  });
  ReceiveResult result;
  result.frames = consumed.load();
  result.gaps = gaps;
  result.seconds = std::chrono::duration<double>(last - first).count();
  return result;
}

}  // namespace linnet::bench
