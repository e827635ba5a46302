#pragma once

#include <cstdint>

// The machine's millisecond tick count and sleeping, for the hosts that give
// the session its time (the window, the headless monitor, the benchmarks).
namespace linnet {

// Milliseconds of the monotonic clock, wrapping at 2^32 like a 32-bit tick count.
uint32_t MonotonicTickCount();

// Blocks for `milliseconds`; a signal does not cut the sleep short, since the
// link's waits count on their length.
void SleepMilliseconds(uint32_t milliseconds);

}  // namespace linnet
