#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Where the monitor's time comes from and how it waits: a millisecond tick
// count (wrapping like the window's), a blocking sleep, and a wait for
// readable descriptors with a timeout. The program uses the real clock; tests
// inject a virtual one that moves only when the monitor waits, so minutes of
// silence run at once. Owned by whoever runs the monitor; it must outlive the
// session.
namespace linnet::monitor {

class MonitorClock {
 public:
  virtual ~MonitorClock() = default;

  // Milliseconds from an arbitrary start, wrapping at 2^32.
  virtual uint32_t Now() = 0;
  // Blocks for `milliseconds` without looking at any descriptor.
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Waits until one of `fds` is readable or `milliseconds` passed, as poll()
  // does: the number of ready descriptors (revents filled in), 0 on timeout,
  // -1 on failure (EINTR included).
  virtual int Wait(pollfd* fds, size_t count, uint32_t milliseconds) = 0;
  // The wall-clock time, for time stamps.
  virtual std::chrono::system_clock::time_point WallTime() = 0;
};

// The monotonic clock, nanosleep and poll().
class SystemClock : public MonitorClock {
 public:
  uint32_t Now() override;
  void Sleep(uint32_t milliseconds) override;
  int Wait(pollfd* fds, size_t count, uint32_t milliseconds) override;
  std::chrono::system_clock::time_point WallTime() override;
};

// poll() with a zero timeout: which of `fds` are readable now.
int PollNow(pollfd* fds, size_t count);

}  // namespace linnet::monitor
