// The call journal: how fast calls go in (one transaction per batch, as the
// program's writer batches them, and what a Record costs the caller's
// thread), and how fast the history reads a journal of a million calls: the
// first page with the count, searches by a fragment of a number as the user
// types it, filters, a deep page, the statistics and the start-up's missed
// calls. The journal is generated here (a year of an office's traffic) into
// a temporary folder, or kept with --keep=FILE and reused by later runs.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_options.h"
#include "journal/journal_writer.h"
#include "journal/sqlite_journal_store.h"
#include "journal_bench_traffic.h"

namespace linnet::bench {
namespace {

// Default options. On failure the message is printed and null is returned.
std::unique_ptr<SqliteJournalStore> OpenStore(const std::string& path) {
  JournalStatus status;
  auto store = SqliteJournalStore::Open(path, {}, status);
  if (!store) std::fprintf(stderr, "bench_journal: %s\n", status.message.c_str());
  return store;
}

// Calls per second through the store, `perBatch` calls a transaction.
bool MeasureInserts(const std::string& folder, int64_t calls, int perBatch) {
  // Each batch size gets its own file. The sizes used are 1, 10 and 100, so the files never
  // collide.
  const std::string path = folder + "/inserts-" + std::to_string(perBatch) + ".sqlite3";
  auto store = OpenStore(path);
  if (!store) return false;
  Traffic traffic(calls);
  // All batches are built before the clock starts, so only Write is timed. The last batch takes
  // the remainder: 25 calls at 10 a batch gives batches of 10, 10 and 5.
  std::vector<JournalBatch> batches;
  for (int64_t i = 0; i < calls; i += perBatch) {
    JournalBatch batch;
    for (int64_t j = i; j < std::min(calls, i + perBatch); ++j)
      batch.calls.push_back(traffic.Call(j));
    batches.push_back(std::move(batch));
  }
  const Clock::time_point start = Clock::now();
  for (const JournalBatch& batch : batches) {
    JournalStatus status = store->Write(batch);
    if (!status.IsOk()) {
      std::fprintf(stderr, "bench_journal: %s\n", status.message.c_str());
      return false;
    }
  }
  const double ms = MsSince(start);
  // Calls a second is calls divided by ms times 1000. The per-transaction time is the total
  // divided by the number of batches.
  std::printf("    store, %4d call%s a transaction: %9.0f calls/s  (%.3f ms a transaction)\n",
              perBatch, perBatch == 1 ? " " : "s", static_cast<double>(calls) / ms * 1000.0,
              ms / static_cast<double>(batches.size()));
  // Only the batch size of 10 produces the summary line.
  if (perBatch == 10) {
    std::printf("summary: journal inserts %.0f calls/s in transactions of 10\n",
                static_cast<double>(calls) / ms * 1000.0);
  }
  return true;
}

// The program's way: Record on the caller's thread, the writer batching.
bool MeasureWriter(const std::string& folder, int64_t calls) {
  const std::string path = folder + "/writer.sqlite3";
  Traffic traffic(calls);
  std::vector<JournalCall> all;
  for (int64_t i = 0; i < calls; ++i) all.push_back(traffic.Call(i));
  JournalWriterOptions options;
  // Retention 0 is passed to the writer, as in the other recording benchmark.
  options.retentionDays = 0;
  JournalWriter writer(
      [&](JournalStatus& status) -> std::unique_ptr<JournalStore> {
        return SqliteJournalStore::Open(path, {}, status);
      },
      options, {});
  // One Flush before the clock, so work the writer does before any call is queued stays out of the
  // timing.
  writer.Flush();
  const Clock::time_point start = Clock::now();
  double recordMs = 0;
  // recordMs adds up only the time spent inside Record, which is the caller's cost. `ms` also
  // covers the final Flush, so the first figure is calls actually written. The calls in `all` are
  // left moved-from.
  for (JournalCall& call : all) {
    const Clock::time_point before = Clock::now();
    writer.Record(std::move(call));
    recordMs += MsSince(before);
  }
  // The Flush result is returned, so a writer that did not write everything fails the run.
  const bool written = writer.Flush();
  const double ms = MsSince(start);
  std::printf(
      "    writer, Record on the caller's thread: %9.0f calls/s written; "
      "%.2f us a Record on the caller's thread\n",
      static_cast<double>(calls) / ms * 1000.0, recordMs * 1000.0 / static_cast<double>(calls));
  return written;
}

bool Generate(const std::string& path, int64_t calls) {
  auto store = OpenStore(path);
  if (!store) return false;
  int64_t have = 0;
  // A failed Count leaves `have` at 0, and the journal is generated.
  store->Count({}, have);
  // With --keep, a file that already holds at least `calls` calls is reused without writing.
  if (have >= calls) {
    std::printf("    reusing %s: %lld calls\n", path.c_str(), static_cast<long long>(have));
    return true;
  }
  Traffic traffic(calls);
  const Clock::time_point start = Clock::now();
  JournalBatch batch;
  int64_t handled = 0;
  for (int64_t i = 0; i < calls; ++i) {
    batch.calls.push_back(traffic.Call(i));
    // Missed calls whose index is not a multiple of 3, about two thirds of them, get a handled
    // mark ten minutes (600000 ms) after the call ended.
    if (!batch.calls.back().missed.empty() && i % 3 != 0) {
      // Most missed calls were called back.
      JournalMissedRef ref{batch.calls.back().systemAddress, batch.calls.back().idFirst,
                           batch.calls.back().idSecond,      batch.calls.back().idFlag,
                           batch.calls.back().startUtcMs,    JournalDirection::In};
      batch.marks.push_back({{ref}, {true, batch.calls.back().endUtcMs + 600000, "desk"}});
      ++handled;
    }
    // Writes every 10,000 calls and at the last call. 25,000 calls give writes at 10,000, 20,000
    // and 25,000. The batch, marks included, is then emptied.
    if (batch.calls.size() == 10000 || i + 1 == calls) {
      JournalStatus status = store->Write(batch);
      if (!status.IsOk()) {
        std::fprintf(stderr, "bench_journal: %s\n", status.message.c_str());
        return false;
      }
      batch = JournalBatch{};
    }
  }
  const double ms = MsSince(start);
  std::printf(
      "    generated %lld calls (%lld missed ones called back) in %.1f s: %.0f calls/s in "
      "transactions of 10,000\n",
      static_cast<long long>(calls), static_cast<long long>(handled), ms / 1000.0,
      static_cast<double>(calls) / ms * 1000.0);
  return true;
}

// A null `what` marks a number-fragment search, whose label is built from the search text.
struct Reading {
  const char* what;
  JournalFilter filter;
  JournalColumn sort = JournalColumn::Start;
  bool goal = false;  // one of the figures with the 100 ms goal
};

int Main(int argc, char** argv) {
  // --quick shrinks every default: 2000 calls, 3 runs, 500 insert calls.
  const bool quick = HasFlag(argc, argv, "--quick");
  const int64_t calls =
      static_cast<int64_t>(NumberOption(argc, argv, "calls", quick ? 2000 : 1000000));
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 3 : 9));
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    // Takes the text after the 7 characters of "--keep=" as the journal's path.
    if (std::strncmp(argv[i], "--keep=", 7) == 0) keep = argv[i] + 7;
  }
  char folderTemplate[] = "/tmp/linnet-bench-journal-XXXXXX";
  // mkdtemp replaces the X's with a new unique folder name.
  if (mkdtemp(folderTemplate) == nullptr) return 1;
  const std::string folder = folderTemplate;
  struct Cleanup {
    std::string folder;
    // Runs on every return from Main, failures included. A journal kept with --keep lies outside
    // the folder and survives.
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{folder};

  std::printf("  inserts (the file in %s, WAL, synchronous=NORMAL):\n", folder.c_str());
  const int64_t insertCalls = quick ? 500 : 20000;
  // Inserts of insertCalls/10 single calls, insertCalls in tens, twice that in hundreds, and twice
  // that through the writer. In the quick run that is 50, 500, 1000 and 1000.
  if (!MeasureInserts(folder, insertCalls / 10, 1) || !MeasureInserts(folder, insertCalls, 10) ||
      !MeasureInserts(folder, insertCalls * 2, 100) || !MeasureWriter(folder, insertCalls * 2)) {
    return 1;
  }

  const std::string path = keep.empty() ? folder + "/journal.sqlite3" : keep;
  std::printf("  a journal of %lld calls:\n", static_cast<long long>(calls));
  if (!Generate(path, calls)) return 1;
  // `info` is zero-initialised and stat's result is not checked, so a failed stat prints a size of
  // 0.
  struct stat info {};
  stat(path.c_str(), &info);
  std::printf("    file %.1f MB (%.0f bytes a call)\n", static_cast<double>(info.st_size) / 1e6,
              static_cast<double>(info.st_size) / static_cast<double>(calls));

  auto print = [](const std::string& what, const Timing& t, const std::string& more) {
    std::printf("    %-46s %8.2f ms (CPU %7.2f ms)%s\n", what.c_str(), t.wallMs, t.cpuMs,
                more.c_str());
  };
  // What the history window does when it opens: a connection of its own,
  // then the count and the first page.
  std::unique_ptr<SqliteJournalStore> store;
  JournalPageQuery firstPage;
  std::vector<JournalEntry> rows;
  int64_t count = 0;
  print("open + count + first page (a new connection)",
        Median(runs,
               [&] {
                 // Each run opens a new connection. The store from the last run is kept for the
                 // readings below.
                 store = OpenStore(path);
                 if (store) {
                   store->Count({}, count);
                   store->Query(firstPage, rows);
                 }
               }),
        "");
  if (!store) return 1;

  Traffic traffic(calls);
  // Fragments start at offset 3 of a number padded to 11 characters, so even the 6-digit one fits.
  const std::string number = traffic.SomeNumber();
  // The last 30 days of the generated year.
  const int64_t lastMonth = kYearStart + kYearMs - 30LL * 86400000;
  std::vector<Reading> readings;
  readings.push_back({"all calls, newest first", {}, JournalColumn::Start, true});
  // These three searches and the unfiltered list are the readings held to the goal.
  for (size_t length : {3, 4, 6}) {
    Reading reading{nullptr, {}, JournalColumn::Start, true};
    reading.filter.search = number.substr(3, length);
    readings.push_back(reading);
  }
  readings.push_back({"search 2 digits (no index)", {}, JournalColumn::Start, false});
  readings.back().filter.search = number.substr(4, 2);
  readings.push_back({"search a frequent name", {}, JournalColumn::Start, false});
  readings.back().filter.search = "m\xC3\xBCller";  // "müller", typed in lower case
  readings.push_back({"missed and not handled, last 30 days", {}, JournalColumn::Start, false});
  readings.back().filter.kind = JournalKind::NotHandled;
  readings.back().filter.fromUtcMs = lastMonth;
  readings.push_back({"all calls sorted by number", {}, JournalColumn::Number, false});
  readings.push_back({"all calls sorted by wait", {}, JournalColumn::Ring, false});
  readings.push_back({"incoming, sorted by other party", {}, JournalColumn::OtherParty, false});
  readings.back().filter.kind = JournalKind::Incoming;

  std::printf("    count + first page of 100:\n");
  Timing worstGoal;
  std::string searchFigures;
  for (Reading& reading : readings) {
    std::string label = reading.what != nullptr
                            ? reading.what
                            : "search \"" + reading.filter.search + "\", number fragment";
    // Each run does both steps the history window needs: the count with the filter, then the first
    // page of 100.
    const Timing t = Median(runs, [&] {
      JournalPageQuery query;
      query.filter = reading.filter;
      query.sort = reading.sort;
      query.limit = 100;
      store->Count(reading.filter, count);
      store->Query(query, rows);
    });
    print("  " + label, t,
          "  " + std::to_string(count) + " calls, " + std::to_string(rows.size()) + " shown");
    // Keeps the timing of the slowest goal reading for the summary.
    if (reading.goal && t.wallMs > worstGoal.wallMs) worstGoal = t;
    if (reading.what == nullptr) {
      char figure[64];
      // Joins the fragment searches' times with "/", for example "3.2/2.1/1.8".
      std::snprintf(figure, sizeof figure, "%s%.1f", searchFigures.empty() ? "" : "/", t.wallMs);
      searchFigures += figure;
    }
  }

  // The hundredth page of 100, reached through the pages before it.
  JournalPageQuery deep;
  deep.limit = 100;
  // Follows the cursor through 99 pages, so `deep.after` points past row 9,900. It stops early on
  // a failed query or an empty page. Only the last page is timed.
  for (int page = 0; page < 99 && store->Query(deep, rows).IsOk() && !rows.empty(); ++page) {
    deep.after = JournalCursorAfter(rows.back(), deep.sort);
  }
  print("page 100 (rows 9,901 to 10,000), newest first",
        Median(runs, [&] { store->Query(deep, rows); }), "");

  JournalStatistics statistics;
  JournalFilter month;
  month.fromUtcMs = lastMonth;
  const Timing monthTiming = Median(runs, [&] { store->Statistics(month, statistics); });
  print("statistics, last 30 days", monthTiming,
        "  " + std::to_string(statistics.total.calls) + " calls");
  // At most 3 runs over the whole journal.
  const Timing yearTiming = Median(std::min(runs, 3), [&] { store->Statistics({}, statistics); });
  print("statistics, all calls", yearTiming,
        "  " + std::to_string(statistics.total.calls) + " calls");
  std::vector<JournalMissedEntry> missed;
  const Timing restoreTiming =
      Median(runs, [&] { store->UnhandledMissed(kYearStart + kYearMs - 7LL * 86400000, missed); });
  print("unhandled missed calls of 7 days (start-up)", restoreTiming,
        "  " + std::to_string(missed.size()) + " rows");

  // The number searches are printed separately. The "at most" figure is the worst goal reading.
  std::printf(
      "summary: journal of %lld calls: count + first page and number searches "
      "(3/4/6 digits %s ms) at most %.1f ms, CPU %.1f ms (goal < 100 ms)\n",
      static_cast<long long>(calls), searchFigures.c_str(), worstGoal.wallMs, worstGoal.cpuMs);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
