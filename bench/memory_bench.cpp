// Memory of the headless core (CallRecordMgr with two in-memory lists):
// resident size with 1,000 active calls and 10,000 missed rows, and what one
// active call and one missed row cost.
#include <unistd.h>

#include <cstdio>

#include "bench_options.h"
#include "bench_process.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "memory_lines.h"

namespace linnet::bench {
namespace {

// Fills the core with every active line, then every missed line, reading resident size before,
// between and after. The differences give the per-call costs: 1,000 active calls that raise VmRSS
// by 2,000 KiB cost 2,048 bytes each.
int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  // With --quick the defaults fall to 100 active calls and 1,000 missed calls; --active and
  // --missed override either count.
  const int active = static_cast<int>(NumberOption(argc, argv, "active", quick ? 100 : 1000));
  const int missed = static_cast<int>(NumberOption(argc, argv, "missed", quick ? 1000 : 10000));
  const MemoryLines lines = MakeMemoryLines(active, missed);

  InMemoryRowList activeList;
  InMemoryRowList missedList;
  // Each of the context's three callbacks returns a fixed value, so every run sees the same time.
  CallRecordMgr manager(activeList, missedList,
                        CallContext{[] { return 2; }, [] { return true; },
                                    [] { return MakeDateTime(2024, 5, 1, 9, 30); }});
  const pid_t self = getpid();
  // Read after the lines were built, so their text sits in the baseline and not in the per-call
  // figures.
  const long before = ProcessStatusKiB(self, "VmRSS");
  for (const std::string& line : lines.active) manager.HandleCallLine(line.data(), line.size());
  const long withActive = ProcessStatusKiB(self, "VmRSS");
  for (const std::string& line : lines.missed) manager.HandleCallLine(line.data(), line.size());
  const long withMissed = ProcessStatusKiB(self, "VmRSS");
  // VmHWM is the peak, which can lie above the last VmRSS when memory was taken and given back
  // while feeding.
  const long peak = ProcessStatusKiB(self, "VmHWM");
  // A count that differs from the request means lines were refused or merged, and the per-call
  // figures would divide by the wrong number.
  if (activeList.RowCount() != active || missedList.RowCount() != missed) {
    std::fprintf(stderr, "bench_memory: %d active and %d missed rows, expected %d and %d\n",
                 activeList.RowCount(), missedList.RowCount(), active, missed);
    return 1;
  }

  ReportMemory("headless core (in-memory lists)", "headless", active, missed,
               {before, withActive, withMissed, peak});
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
