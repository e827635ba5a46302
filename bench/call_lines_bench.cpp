// CALL lines through the call record manager (read, render, row writes) into
// an in-memory list, with the traffic of a busy small office: about 32 calls
// at once, each reported as new, updated six times and deleted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "calls/call_context.h"
#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"

namespace {

using linnet::CallContext;
using linnet::CallRecordMgr;
using linnet::InMemoryRowList;

std::string MakeLine(int call, bool incoming, int stateB, int stateA, int hold, int elapsedMs) {
  std::string key = std::to_string(100 + call) + "." + std::to_string(call % 7);
  if (incoming) key += ".1";
  std::string ext = std::to_string(200 + call % 40);
  std::string line = "CALL: " + key + " State=" + std::to_string(stateB) +
                     " Hld=" + std::to_string(hold) + " Extra=0." + std::to_string(hold == 1) +
                     " From=\"Extension " + ext + "\" (0." + ext + ") Dest=\"";
  if (incoming) {
    line += "Sales Queue\" [Sales] (1.0) CalledNum=305 (Sales) CallingNum=0301234" + ext +
            " (Customer " + ext + ") Incoming=1";
  } else {
    line += "Line " + std::to_string(call % 4 + 1) + "\" [] (2.0) CalledNum=00441632960" + ext +
            " () CallingNum=" + ext + " (Extension " + ext + ") Incoming=0";
  }
  return line + " Time=" + std::to_string(elapsedMs) + " StateA=" + std::to_string(stateA) + "\r";
}

// One cycle of traffic; every call it starts it also deletes, so the
// manager is back to empty at the end of the cycle.
std::vector<std::string> MakeCycle() {
  constexpr int kCalls = 256;
  constexpr int kSpacing = 32;  // lines between two reports of one call
  std::vector<std::pair<int, std::string>> schedule;
  for (int call = 0; call < kCalls; ++call) {
    bool incoming = call % 3 != 0;
    bool answered = call % 5 != 0;
    int start = call * 2;
    struct Step {
      int stateB, stateA, hold;
    };
    const Step steps[] = {{1, 7, 0},
                          {1, 7, 0},
                          {answered ? 2 : 1, 2, 0},
                          {answered ? 2 : 1, 2, 1},
                          {answered ? 2 : 1, 2, 0},
                          {answered ? 2 : 1, 2, 0},
                          {3, 3, 0}};
    int k = 0;
    for (const Step& s : steps) {
      schedule.emplace_back(start + k * kSpacing,
                            MakeLine(call, incoming, s.stateB, s.stateA, s.hold, k * 4000));
      ++k;
    }
    std::string key = std::to_string(100 + call) + "." + std::to_string(call % 7);
    if (incoming) key += ".1";
    schedule.emplace_back(start + k * kSpacing, "CALL: " + key + " Deleted");
  }
  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (auto& entry : schedule) lines.push_back(std::move(entry.second));
  return lines;
}

void CallLinesThroughTheManager(benchmark::State& state) {
  const std::vector<std::string> lines = MakeCycle();
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr(active, missed,
                    CallContext{[] { return 2; }, [] { return false; }, [] { return 45356.5; }});
  int64_t count = 0;
  int missedPerCycle = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) mgr.HandleCallLine(line.data(), line.size());
    missedPerCycle = missed.RowCount();
    missed.Clear();  // unanswered calls would otherwise pile up without end
    count += static_cast<int64_t>(lines.size());
  }
  if (mgr.RecordCount() != 0 || active.RowCount() != 0) {
    state.SkipWithError("a cycle must end with every call deleted");
  }
  state.counters["missed/cycle"] = missedPerCycle;
  state.SetItemsProcessed(count);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(CallLinesThroughTheManager);

}  // namespace

BENCHMARK_MAIN();
