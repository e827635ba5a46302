// Memory of the headless core (CallRecordMgr with two in-memory lists) under
// a flood of distinct call keys: every CALL line names a call never seen
// before, as a broken or hostile sender could send them, and no full call
// list comes to sweep them. Prints what one live call holds (its record, its
// row, the allocator's share, from the heap's own count) and where resident
// memory ends up: at the limit on live records, beyond which lines naming new
// calls are refused and counted.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_options.h"
#include "bench_process.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "pbxsim/filler_calls.h"
#include "pbxsim/sim_call.h"

namespace linnet::bench {
namespace {

// Bytes the heap has handed out and not taken back.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const size_t keys = static_cast<size_t>(NumberOption(argc, argv, "keys", quick ? 2000 : 50000));

  // Lines as short as a CALL line with every field gets; the record and the
  // row cost the same for longer ones as long as the cells stay short.
  std::vector<std::string> lines;
  lines.reserve(keys);
  for (size_t i = 0; i < keys; ++i) {
    lines.push_back(
        pbxsim::FormatCallLine(pbxsim::FillerCall(static_cast<uint32_t>(1000 + i), 0), 5000));
  }

  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr manager(active, missed,
                        CallContext{[] { return 2; }, [] { return true; },
                                    [] { return MakeDateTime(2024, 5, 1, 9, 30); }});
  const pid_t self = getpid();
  malloc_trim(0);
  const long rssBefore = ProcessStatusKiB(self, "VmRSS");
  const size_t heapBefore = HeapInUse();

  std::printf("memory under a flood of %zu distinct call keys, headless core:\n", keys);
  std::printf("    %10s %10s %12s %12s\n", "lines", "records", "VmRSS KiB", "heap KiB");
  const size_t step = keys / 5 > 0 ? keys / 5 : 1;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < keys; ++i) {
    manager.HandleCallLine(lines[i].data(), lines[i].size());
    if ((i + 1) % step == 0 || i + 1 == keys) {
      std::printf("    %10zu %10zu %12ld %12zu\n", i + 1, manager.RecordCount(),
                  ProcessStatusKiB(self, "VmRSS"), (HeapInUse() - heapBefore) / 1024);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rssAfter = ProcessStatusKiB(self, "VmRSS");
  const size_t heapAfter = HeapInUse();
  const size_t records = manager.RecordCount();
  if (records == 0 || active.RowCount() != static_cast<int>(records)) {
    std::fprintf(stderr, "bench_memory_flood: %zu records and %d rows\n", records,
                 active.RowCount());
    return 1;
  }

  // Where one call's bytes are: a record alone (as the manager allocates
  // it), a row alone (an in-memory row with the same texts), the rest.
  const size_t perCall = (heapAfter - heapBefore) / records;
  size_t recordBytes = 0;
  {
    const size_t before = HeapInUse();
    auto record = std::make_unique<CallRecord>(CallKey{1, 1, false}, 0.0);
    recordBytes = HeapInUse() - before;
  }
  size_t rowBytes = 0;
  {
    InMemoryRowList rows;
    const std::vector<std::string> texts = active.TextsAt(0);
    const size_t before = HeapInUse();
    constexpr int kRows = 1000;
    for (int r = 0; r < kRows; ++r) {
      Row row = rows.AppendRow();
      rows.SetCaption(row, texts[0]);
      for (size_t c = 1; c < texts.size(); ++c) rows.AppendCell(row, texts[c]);
    }
    rowBytes = (HeapInUse() - before) / kRows;
  }
  std::printf(
      "    per live call %zu heap bytes: record %zu (sizeof %zu), row %zu, list and "
      "allocator %zu\n",
      perCall, recordBytes, sizeof(CallRecord), rowBytes, perCall - recordBytes - rowBytes);
  std::printf(
      "    %zu lines in %.2f s, %zu live records held: VmRSS %ld KiB "
      "(before %ld KiB), %.0f bytes a record\n",
      keys, seconds, records, rssAfter, rssBefore,
      static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(records));
  std::printf("    limit %zu live records, %llu lines refused\n", manager.LiveCallLimit(),
              static_cast<unsigned long long>(manager.RefusedCalls()));
  std::printf(
      "summary: memory flood %zu keys, %zu records held (%llu refused), VmRSS %ld KiB, "
      "%zu B/live call\n",
      keys, records, static_cast<unsigned long long>(manager.RefusedCalls()), rssAfter, perCall);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
