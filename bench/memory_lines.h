#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pbxsim/sim_call.h"

// The calls of the memory benchmarks: `active` outgoing calls that stay, and
// `missed` incoming calls that ring and end unanswered, each leaving one
// missed row (its In view) and no record.
namespace linnet::bench {

struct MemoryLines {
  std::vector<std::string> active;
  std::vector<std::string> missed;  // a ringing line, then its "Deleted" line, per call
};

inline MemoryLines MakeMemoryLines(int active, int missed) {
  MemoryLines lines;
  for (int i = 0; i < active; ++i) {
    pbxsim::SimCall call;
    const std::string ext = std::to_string(200 + i % 100);
    call.key = {static_cast<uint32_t>(100000 + i), 1, 0};
    call.stateB = 2;
    call.stateA = 2;
    call.aName = "Extension " + ext;
    call.aRef = static_cast<uint32_t>(200 + i % 100);
    call.bName = "Line " + std::to_string(i % 8 + 1);
    call.bKind = 2;
    call.calledNumber = "0044163296" + std::to_string(1000 + i);
    call.callingNumber = ext;
    call.callingName = "Extension " + ext;
    lines.active.push_back(pbxsim::FormatCallLine(call, 65000));
  }
  for (int i = 0; i < missed; ++i) {
    pbxsim::SimCall call;
    call.key = {static_cast<uint32_t>(500000 + i), 2, 1};
    call.stateB = 1;
    call.stateA = 1;
    call.aName = "Line 2";
    call.aKind = 2;
    call.bName = "Sales";
    call.calledNumber = "305";
    call.callingNumber = "030123" + std::to_string(40000 + i);
    call.callingName = "Customer " + std::to_string(i);
    lines.missed.push_back(pbxsim::FormatCallLine(call, 12000));
    lines.missed.push_back(pbxsim::FormatDeletedLine(call.key));
  }
  return lines;
}

// Resident sizes in KiB: before the calls, with the active calls, with the
// missed rows too, and the peak. Prints the figures and the summary line.
struct MemoryFigures {
  long before = 0;
  long withActive = 0;
  long withMissed = 0;
  long peak = 0;
};

inline void ReportMemory(const char* what, const char* summaryName, int active, int missed,
                         const MemoryFigures& kib) {
  const double perCall = (kib.withActive - kib.before) * 1024.0 / active;
  const double perMissed = (kib.withMissed - kib.withActive) * 1024.0 / missed;
  std::printf("memory, %s, %d active calls, %d missed rows:\n", what, active, missed);
  std::printf("    VmRSS %ld KiB (before the calls %ld KiB), VmHWM %ld KiB\n", kib.withMissed,
              kib.before, kib.peak);
  std::printf("    per active call %8.0f bytes, per missed row %6.0f bytes\n", perCall, perMissed);
  std::printf("summary: memory %s VmRSS %ld KiB, %.0f B/active call, %.0f B/missed row\n",
              summaryName, kib.withMissed, perCall, perMissed);
}

}  // namespace linnet::bench
