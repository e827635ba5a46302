/*
 * Implements the real MonitorClock on POSIX calls: a CLOCK_MONOTONIC millisecond count cut to 32
 * bits, a nanosleep that resumes after signals, and poll() for waits. PollNow is the zero-timeout
 * check, and it retries when a signal interrupts it.
 */
#include "monitor/monitor_clock.h"

#include <time.h>

#include <cerrno>

namespace linnet::monitor {

uint32_t SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The 64-bit sum is truncated to 32 bits, so the count wraps about every 49.7 days (2^32 ms).
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void SystemClock::Sleep(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal must not cut the sleep short: the link counts on its length.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int SystemClock::Wait(pollfd* fds, size_t count, uint32_t milliseconds) {
  // poll() takes an int timeout, so larger waits are clamped to INT_MAX rather than turning
  // negative, which poll() reads as "wait forever".
  const int timeout = milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds);
  return ::poll(fds, static_cast<nfds_t>(count), timeout);
}

std::chrono::system_clock::time_point SystemClock::WallTime() {
  return std::chrono::system_clock::now();
}

int PollNow(pollfd* fds, size_t count) {
  for (;;) {
    const int ready = ::poll(fds, static_cast<nfds_t>(count), 0);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace linnet::monitor
