#pragma once

#include <cstddef>
#include <cstdint>

#include "call_table.h"
#include "sim_call.h"

// Calls that fill a call list to a chosen size, for systems far busier than
// the office day: connected outgoing calls from the office's extensions on
// its lines, each reported in a call-list line of a chosen length. Used by
// the "call fill" command, the tests of long call lists and the benchmarks.
namespace linnet::pbxsim {

// The line length that makes 8,000 calls a list of just over 2 MiB.
inline constexpr size_t kFillerLineBytes = 264;
// Lines up to this length can always be had; a longer one is as long as the
// four padded texts allow (511 bytes each, about 2,150 bytes in all).
inline constexpr size_t kMaxFillerLineBytes = 2000;

// Call `id`.1, whose line in the call list (CR LF included) is `lineBytes`
// long while its elapsed time has five digits (10 to 99.999 s): its called
// party's name, then other names, are padded to that length. A length below the plain line's gives
// the plain line.
SimCall FillerCall(uint32_t id, size_t lineBytes = kFillerLineBytes);

// Adds `count` filler calls with the ids after the largest first number of
// the table's keys (from 1 when it is empty), each started `elapsedMs` before
// `now`. Returns the first id used.
uint32_t FillCalls(CallTable& calls, size_t count, size_t lineBytes, uint32_t now,
                   uint32_t elapsedMs = 60000);

}  // namespace linnet::pbxsim
