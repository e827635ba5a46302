// The window's lists at size: with 10,000 live calls, the one-second tick
// (every Length cell rewritten) and a sort by each column; with 10,000 missed
// rows, the tick and a sort of the missed-calls list by each column. Each is
// timed in CPU time of the whole process, from the call until the list has
// been drawn again, so the deferred work and the painting count too.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_options.h"
#include "bench_window.h"
#include "calls/call_record_mgr.h"
#include "memory_lines.h"
#include "ui_main_form.h"

namespace linnet::bench {
namespace {

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Counts the paints of a list's viewport.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* viewport) { viewport->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Serves events for `milliseconds`, asleep while there are none.
void Idle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// CPU milliseconds of `action` and of the events it leads to within the next
// 60 ms (deferred work, the repaint), and, with a counter, until the list has
// been painted again.
double CpuOf(PaintCounter* counter, const std::function<void()>& action) {
  const int before = counter ? counter->paints : 0;
  const double start = ProcessCpuMs();
  action();
  Idle(60);
  QElapsedTimer wall;
  wall.start();
  while (counter && counter->paints == before && wall.elapsed() < 5000) Idle(10);
  const double cpu = ProcessCpuMs() - start;
  Idle(20);  // settle before the next measurement
  return cpu;
}

struct Figures {
  double median = 0;
  double max = 0;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

void Feed(CallRecordMgr& manager, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) manager.HandleCallLine(line.data(), line.size());
}

// One list at size: the lines that fill it, then the ticks, then a click on
// each column's header, twice (ascending, then descending).
struct ListRun {
  double shown = 0;
  std::vector<double> ticks;
  std::vector<double> sorts;
};

ListRun MeasureList(TMainForm& form, PaintCounter& paints, bool tickRedraws,
                    const std::vector<std::string>& lines, int ticks, int columns,
                    const std::function<void(int)>& click) {
  ListRun run;
  run.shown = CpuOf(&paints, [&] { Feed(form.Manager(), lines); });
  // A tick changes nothing in a list without live calls: nothing to wait for.
  for (int i = 0; i < ticks; ++i) {
    run.ticks.push_back(CpuOf(tickRedraws ? &paints : nullptr, [&] { form.Timer1Timer(); }));
  }
  for (int round = 0; round < 2; ++round) {
    for (int column = 0; column < columns; ++column) {
      run.sorts.push_back(CpuOf(&paints, [&] { click(column); }));
    }
  }
  return run;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int rows = static_cast<int>(NumberOption(argc, argv, "rows", quick ? 500 : 10000));
  const int ticks = static_cast<int>(NumberOption(argc, argv, "ticks", quick ? 3 : 11));
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  BenchWindow window;
  std::string error;
  if (!window.Open(&error)) {
    std::fprintf(stderr, "bench_list_window: %s\n", error.c_str());
    return 1;
  }
  TMainForm& form = window.Form();
  // The ticks are given here, one at a time; the window's own timer would
  // add ticks of its own in between.
  form.Timer1()->stop();
  CallRecordMgr& manager = form.Manager();
  Ui::TMainForm& ui = form.Form();
  PaintCounter activePaints(ui.ListView1->viewport());
  PaintCounter missedPaints(ui.ListView2->viewport());

  const MemoryLines active = MakeMemoryLines(rows, 0);
  const MemoryLines missed = MakeMemoryLines(0, rows);

  const ListRun live =
      MeasureList(form, activePaints, true, active.active, ticks, CallRecordMgr::kActiveColumns,
                  [&](int column) { manager.ListView1ColumnClick(column); });
  if (form.ActiveList().RowCount() != rows) {
    std::fprintf(stderr, "bench_list_window: %d active rows, expected %d\n",
                 form.ActiveList().RowCount(), rows);
    return 1;
  }
  CpuOf(&activePaints, [&] { manager.ClearAll(); });
  const ListRun missedRun =
      MeasureList(form, missedPaints, false, missed.missed, ticks, CallRecordMgr::kMissedColumns,
                  [&](int column) { manager.ListView2ColumnClick(column); });
  if (form.MissedList().RowCount() != rows) {
    std::fprintf(stderr, "bench_list_window: %d missed rows, expected %d\n",
                 form.MissedList().RowCount(), rows);
    return 1;
  }

  const Figures activeTick = Summarise(live.ticks);
  const Figures activeSort = Summarise(live.sorts);
  const Figures missedTick = Summarise(missedRun.ticks);
  const Figures missedSort = Summarise(missedRun.sorts);
  std::printf(
      "the window's lists at size (offscreen), CPU time of the process until the list is "
      "drawn again:\n");
  std::printf("    %d live calls: shown in %10.1f ms\n", rows, live.shown);
  std::printf("        tick (every Length)   median %8.2f ms, max %8.2f ms of %d  (goal < 5 ms)\n",
              activeTick.median, activeTick.max, ticks);
  std::printf("        sort by a column      median %8.2f ms, max %8.2f ms of %zu (goal < 50 ms)\n",
              activeSort.median, activeSort.max, live.sorts.size());
  std::printf("    %d missed rows: shown in %10.1f ms\n", rows, missedRun.shown);
  std::printf("        tick                  median %8.2f ms, max %8.2f ms of %d  (goal < 5 ms)\n",
              missedTick.median, missedTick.max, ticks);
  std::printf("        sort by a column      median %8.2f ms, max %8.2f ms of %zu (goal < 50 ms)\n",
              missedSort.median, missedSort.max, missedRun.sorts.size());
  std::printf(
      "summary: lists of %d rows: live calls tick %.2f ms, sort %.1f ms (max %.1f); missed rows "
      "tick %.2f ms, sort %.1f ms (max %.1f)\n",
      rows, activeTick.median, activeSort.median, activeSort.max, missedTick.median,
      missedSort.median, missedSort.max);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
