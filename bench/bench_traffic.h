#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The CALL-line traffic of the ingest benchmarks: `calls` concurrent calls,
// each reported as new, updated several times and deleted, then started
// again, interleaved so that all of them are live at once. One text line per
// event frame, as the telephone system sends them. Every call is answered or
// outgoing, so no missed rows pile up however long it runs.
//
// With `generations` above 1 the cycle holds that many rounds of the same
// calls under new keys each round: a journal then records every call that
// ends in a run of up to a cycle as a call of its own (calls of one key
// starting within seconds are one call to it).
namespace linnet::bench {

struct BenchTraffic {
  std::vector<std::string> lines;            // one cycle
  std::vector<std::vector<uint8_t>> frames;  // the lines as event frames (sequence 0)
  size_t bytes = 0;                          // of all frames in a cycle
};

BenchTraffic MakeTraffic(int calls, int generations = 1);

// Writes `sequence` into a frame built by MakeTraffic.
void SetSequence(std::vector<uint8_t>& frame, uint32_t sequence);
// The sequence number of a system frame (0 when too short).
uint32_t FrameSequence(const uint8_t* data, size_t length);

}  // namespace linnet::bench
