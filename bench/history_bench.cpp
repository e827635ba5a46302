// The call history window on a journal of a million calls (made by
// bench_journal --keep=FILE): from asking for the window to its first painted
// rows; a search by a fragment of a number from asking to the matching rows
// painted (the typing pause of the search field is not counted); and paging
// down through 2,000 rows, each step to its painted rows. The window runs on
// Qt's offscreen platform; its journal is read on its own thread, as always.
#include <sys/stat.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_options.h"
#include "journal/sqlite_journal_store.h"
#include "ui/application_title.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui_history_window.h"

namespace linnet::bench {
namespace {

constexpr int kWaitLimitMs = 60000;

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Serves the event loop until `done` holds after a paint that came later
// than the condition first held: the rows are on screen then. `doneAt`, when
// given, gets the milliseconds of `clock` when the condition first held.
bool UntilPainted(QWidget* viewport, const std::function<bool()>& done,
                  const QElapsedTimer* clock = nullptr, double* doneAt = nullptr) {
  PaintCounter counter(viewport);
  QElapsedTimer limit;
  limit.start();
  int paintsWhenDone = -1;
  while (limit.elapsed() < kWaitLimitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (paintsWhenDone < 0 && done()) {
      paintsWhenDone = counter.paints;
      if (clock && doneAt) *doneAt = static_cast<double>(clock->nsecsElapsed()) / 1e6;
    }
    if (paintsWhenDone >= 0 && counter.paints > paintsWhenDone) return true;
    if (paintsWhenDone >= 0) viewport->update();
  }
  return false;
}

// Serves the event loop until the window has read and shown all it asked for.
bool UntilIdle(const HistoryWindow& window) {
  QElapsedTimer limit;
  limit.start();
  while (!window.Idle() && limit.elapsed() < kWaitLimitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  if (!window.Idle()) std::fprintf(stderr, "bench_history: the journal never answered\n");
  return window.Idle();
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 3 : 9));
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--journal=", 10) == 0) path = argv[i] + 10;
  }
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr,
                 "bench_history: give a journal with --journal=FILE (bench_journal --keep=FILE "
                 "makes one of a million calls)\n");
    return 2;
  }
  setenv("LINNET_JOURNAL", path.c_str(), 1);
  int64_t calls = 0;
  {
    JournalStatus status;
    SqliteJournalOptions options;
    options.createIfMissing = false;
    auto store = SqliteJournalStore::Open(path, options, status);
    if (!store || !store->Count({}, calls).IsOk()) {
      std::fprintf(stderr, "bench_history: %s\n", status.message.c_str());
      return 1;
    }
  }
  static char name[] = "bench_history";
  int qtArgc = 1;
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  SetApplicationTitle(QStringLiteral("Linnet"));
  std::printf("  a journal of %lld calls (%s, %.1f MB), median of %d:\n",
              static_cast<long long>(calls), path.c_str(), static_cast<double>(info.st_size) / 1e6,
              runs);

  // Opening: the window built and shown, the count and first page read on
  // its thread, the rows painted.
  std::vector<double> opens, built, answered;
  std::unique_ptr<HistoryWindow> window;
  for (int run = 0; run < runs; ++run) {
    window.reset();
    QElapsedTimer clock;
    clock.start();
    window = std::make_unique<HistoryWindow>(HistoryServices{});
    window->resize(1100, 600);
    window->show();
    built.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    QTableView* table = window->Form().CallsTable;
    double rowsAt = 0;
    if (!UntilPainted(
            table->viewport(), [&] { return window->Model().rowCount() > 0; }, &clock, &rowsAt)) {
      std::fprintf(stderr, "bench_history: the window showed no rows\n");
      return 1;
    }
    answered.push_back(rowsAt);
    opens.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (!UntilIdle(*window)) return 1;  // the count follows the first page
  }
  const double open = Median(opens);
  std::printf(
      "    open to the first painted rows           %8.2f ms  (%s; window built and shown "
      "%.2f ms, rows there %.2f ms)\n",
      open, window->Form().CountLabel->text().toUtf8().constData(), Median(built),
      Median(answered));

  // Searches as the user types a number seen in the list.
  const std::string number = window->Model().Entry(0).number;
  std::string figures;
  for (size_t length : {3, 4, 6}) {
    const std::string fragment = number.substr(std::min<size_t>(3, number.size()), length);
    std::vector<double> times, rowsThere;
    for (int run = 0; run < runs; ++run) {
      window->Form().SearchEdit->setText(QString());
      window->ApplyFilter();
      if (!UntilIdle(*window)) return 1;
      QElapsedTimer clock;
      clock.start();
      window->Form().SearchEdit->setText(QString::fromStdString(fragment));
      window->ApplyFilter();  // what the end of the typing pause does
      double rowsAt = 0;
      if (!UntilPainted(
              window->Form().CallsTable->viewport(), [&] { return !window->Model().Loading(); },
              &clock, &rowsAt)) {
        std::fprintf(stderr, "bench_history: the search never ended\n");
        return 1;
      }
      rowsThere.push_back(rowsAt);
      times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const double t = Median(times);
    std::printf(
        "    search \"%s\" to its painted rows %*s%8.2f ms  (%lld calls; rows there %.2f ms)\n",
        fragment.c_str(), static_cast<int>(8 - fragment.size()), "", t,
        static_cast<long long>(window->Model().Total().value_or(-1)), Median(rowsThere));
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.1f", figures.empty() ? "" : "/", t);
    figures += figure;
  }

  // Paging down through the newest 2,000 calls.
  window->Form().SearchEdit->setText(QString());
  window->ApplyFilter();
  QTableView* table = window->Form().CallsTable;
  UntilPainted(table->viewport(), [&] { return window->Model().rowCount() > 0; });
  std::vector<double> steps;
  int waited = 0;  // steps that found no rows below and had to wait for a page
  const int pageRows = std::max(1, table->viewport()->height() / table->rowHeight(0));
  const int stepsWanted = quick ? 20 : 2000 / pageRows;
  for (int step = 0; step < stepsWanted; ++step) {
    const int wantRow = table->rowAt(0) + pageRows;
    if (wantRow + pageRows >= window->Model().rowCount()) ++waited;
    QElapsedTimer clock;
    clock.start();
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    if (!UntilPainted(table->viewport(), [&] {
          return window->Model().rowCount() > wantRow + pageRows / 2 &&
                 table->rowAt(0) >= wantRow - 1;
        })) {
      std::fprintf(stderr, "bench_history: paging stalled at row %d\n", table->rowAt(0));
      return 1;
    }
    steps.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(steps.begin(), steps.end());
  std::printf(
      "    page down x %zu (%d rows a page) to row %d: median %.2f ms, slowest %.2f ms; "
      "%d steps found the rows below still being read\n",
      steps.size(), pageRows, table->rowAt(0), Median(steps), steps.empty() ? 0 : steps.back(),
      waited);

  std::printf(
      "summary: history window on %lld calls: open to first painted rows %.1f ms, number "
      "search (3/4/6 digits) %s ms (goal < 100 ms each)\n",
      static_cast<long long>(calls), open, figures.c_str());
  window.reset();
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
