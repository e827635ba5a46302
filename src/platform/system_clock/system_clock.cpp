/*
 * Gives a wrapping millisecond tick from the monotonic clock and a sleep that resumes after
 * signals.
 */
#include "platform/system_clock/system_clock.h"

#include <time.h>

#include <cerrno>

namespace linnet {

uint32_t MonotonicTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep stores the unslept rest in left, so a retry after EINTR sleeps only what remains.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace linnet
