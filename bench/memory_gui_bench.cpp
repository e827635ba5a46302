// Memory of the real window (offscreen): resident size with 1,000 active
// calls and 10,000 missed rows in its two lists, and what one active call
// and one missed row cost there.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "bench_options.h"
#include "bench_process.h"
#include "bench_window.h"
#include "calls/call_record_mgr.h"
#include "memory_lines.h"

namespace linnet::bench {
namespace {

// Does the same measurement as the headless benchmark, but through the real window. Events are
// served after each step, so rows that are laid out and painted count in the resident size.
int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int active = static_cast<int>(NumberOption(argc, argv, "active", quick ? 100 : 1000));
  const int missed = static_cast<int>(NumberOption(argc, argv, "missed", quick ? 1000 : 10000));
  // An offscreen platform is the default, so the benchmark runs without a display. A platform
  // already set in the environment is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The lines are built before the window opens and before the baseline reading, so their strings
  // do not count as the calls' cost.
  const MemoryLines lines = MakeMemoryLines(active, missed);
  BenchWindow window;
  std::string error;
  if (!window.Open(&error)) {
    std::fprintf(stderr, "bench_memory_gui: %s\n", error.c_str());
    return 1;
  }
  CallRecordMgr& manager = window.Form().Manager();
  const pid_t self = getpid();
  // Events are served first, so the baseline already holds the window as it stands after start-up.
  ServeEvents(100);
  const long before = ProcessStatusKiB(self, "VmRSS");
  for (const std::string& line : lines.active) manager.HandleCallLine(line.data(), line.size());
  ServeEvents(200);  // painted with its rows
  const long withActive = ProcessStatusKiB(self, "VmRSS");
  for (const std::string& line : lines.missed) manager.HandleCallLine(line.data(), line.size());
  // The missed calls' "Deleted" lines can lead to work that is only done once events are served.
  ServeEvents(200);
  const long withMissed = ProcessStatusKiB(self, "VmRSS");
  const long peak = ProcessStatusKiB(self, "VmHWM");
  // The rows are counted in the window's own lists, because the rows those lists hold are what is
  // being measured.
  if (window.Form().ActiveList().RowCount() != active ||
      window.Form().MissedList().RowCount() != missed) {
    std::fprintf(stderr, "bench_memory_gui: %d active and %d missed rows, expected %d and %d\n",
                 window.Form().ActiveList().RowCount(), window.Form().MissedList().RowCount(),
                 active, missed);
    return 1;
  }
  ReportMemory("window (offscreen)", "window", active, missed,
               {before, withActive, withMissed, peak});
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
