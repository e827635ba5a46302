// The office journal on a PostgreSQL server: how fast calls go in from one
// desk and from four at once (each its own calls, and all four recording the
// same calls, as the desks of one office do), how soon a handled mark made
// at one desk reaches another, and how fast the history searches a journal
// of ten million calls, generated with COPY. The server is one of the
// benchmark's own: a new cluster in a temporary folder, with every commit
// on disk (fsync on), on 127.0.0.1 and a Unix socket. --quick (the smoke
// run) makes 20,000 calls instead of ten million. --keep=FOLDER keeps the
// server's cluster in FOLDER, and later runs reuse it and its journal.
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/windows_1252.h"
#include "bench_options.h"
#include "journal/journal_time.h"
#include "journal/pg_journal_store.h"
#include "journal/pg_journal_util.h"
#include "journal/pg_test_server.h"
#include "journal_bench_traffic.h"

namespace linnet::bench {
namespace {

using testing::PgTestServer;

// Opens a store with default options. On failure it prints the reason and returns null, so every
// caller checks the pointer.
std::unique_ptr<PgJournalStore> OpenStore(const std::string& conninfo) {
  JournalStatus status;
  auto store = PgJournalStore::Open(conninfo, {}, status);
  if (!store) std::fprintf(stderr, "bench_pg_journal: %s\n", status.message.c_str());
  return store;
}

// Check is also called from the writer threads, so the messages of several failing desks can
// interleave.
bool Check(const JournalStatus& status) {
  if (!status.IsOk()) std::fprintf(stderr, "bench_pg_journal: %s\n", status.message.c_str());
  return status.IsOk();
}

// Calls a second from `writers` desks at once, each writing its calls one a
// transaction (as a desk's writer does with the calls of its 200 ms).
// `sameCalls`: every desk records the same calls, as the desks of one office
// do; the figure is then the calls the journal gained a second.
double MeasureInserts(PgTestServer& server, int writers, int64_t callsEach, bool sameCalls,
                      int perTransaction) {
  // Each measurement gets a new database, so the count at the end holds only this run's calls.
  const std::string conninfo = server.NewDatabase();
  std::vector<std::unique_ptr<PgJournalStore>> stores;
  for (int i = 0; i < writers; ++i) {
    stores.push_back(OpenStore(conninfo));
    // A desk that cannot open gives 0, which main treats as a failure.
    if (!stores.back()) return 0;
  }
  // Every batch is built before the clock starts, so making the calls is not timed.
  std::vector<std::vector<JournalBatch>> work(static_cast<size_t>(writers));
  for (int w = 0; w < writers; ++w) {
    // Traffic is sized to the distinct calls. With separate calls each desk takes its own slice:
    // with 4 desks and 1,000 calls each, desk 2 writes calls 2000 to 2999.
    Traffic traffic(callsEach * (sameCalls ? 1 : writers));
    const int64_t first = sameCalls ? 0 : w * callsEach;
    // A batch holds perTransaction calls, and the last one may hold fewer: 25 calls at 10 a batch
    // give 10, 10 and 5.
    for (int64_t i = 0; i < callsEach; i += perTransaction) {
      JournalBatch batch;
      for (int64_t j = i; j < std::min(callsEach, i + perTransaction); ++j) {
        batch.calls.push_back(traffic.Call(first + j));
      }
      work[static_cast<size_t>(w)].push_back(std::move(batch));
    }
  }
  // The flag is atomic because each thread sets it. A thread stops at its first failed write,
  // while the others go on.
  std::atomic<bool> failed{false};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    // w is captured by value, since the loop variable moves on before the thread runs.
    threads.emplace_back([&, w] {
      for (const JournalBatch& batch : work[static_cast<size_t>(w)]) {
        if (!Check(stores[static_cast<size_t>(w)]->Write(batch))) {
          failed = true;
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Time runs until the last desk has finished and joined.
  const double seconds = MsSince(start) / 1000.0;
  if (failed) return 0;
  int64_t count = 0;
  // An empty filter counts every call in the journal.
  if (!Check(stores[0]->Count({}, count))) return 0;
  // When the desks record the same calls, each must be stored once: 4 desks writing the same 1,000
  // calls must leave 1,000 calls.
  const int64_t expected = sameCalls ? callsEach : callsEach * writers;
  if (count != expected) {
    std::fprintf(stderr, "bench_pg_journal: %" PRId64 " calls in the journal, not %" PRId64 "\n",
                 count, expected);
    return 0;
  }
  // With shared calls this is the calls the journal gained, not the writes made; main multiplies
  // it by 4 for the writes.
  return static_cast<double>(count) / seconds;
}

// From the Write of a mark at one desk to its change at another's socket.
bool MeasureMarkLatency(PgTestServer& server, int runs, double& medianMs, double& worstMs) {
  // Two stores on one database stand for two desks.
  const std::string conninfo = server.NewDatabase();
  auto deskA = OpenStore(conninfo);
  auto deskB = OpenStore(conninfo);
  if (!deskA || !deskB) return false;
  Traffic traffic(runs);
  std::vector<JournalCall> calls;
  JournalBatch batch;
  for (int i = 0; i < runs; ++i) {
    JournalCall call = traffic.Call(i);
    // Each call is made incoming with one missed entry, and the marks below name that entry.
    call.missed = {{JournalDirection::In, call.extension, call.number, call.otherParty, 20000}};
    call.direction = JournalDirection::In;
    batch.calls.push_back(call);
  }
  if (!Check(deskA->Write(batch))) return false;
  std::vector<JournalChange> changes;
  // Desk B drains the changes the batch caused, so the loop below sees only those of each mark.
  if (!Check(deskB->PollChanges(changes))) return false;
  std::vector<double> times;
  for (const JournalCall& call : batch.calls) {
    JournalBatch mark;
    mark.marks.push_back({{{call.systemAddress, call.idFirst, call.idSecond, call.idFlag,
                            call.startUtcMs, JournalDirection::In}},
                          {true, call.endUtcMs, "anna"}});
    // The clock starts before the Write, so the figure includes the commit and the delivery to B.
    const Clock::time_point start = Clock::now();
    if (!Check(deskA->Write(mark))) return false;
    bool seen = false;
    while (!seen && MsSince(start) < 5000) {
      // Waits at most 100 ms for B's descriptor, then polls either way, so a lost wakeup costs 100
      // ms at most. After 5 s without a Handled change the whole measurement fails.
      pollfd socket{deskB->ChangeDescriptor(), POLLIN, 0};
      poll(&socket, 1, 100);
      if (!Check(deskB->PollChanges(changes))) return false;
      for (const JournalChange& change : changes) {
        seen = seen || change.kind == JournalChangeKind::Handled;
      }
    }
    if (!seen) return false;
    times.push_back(MsSince(start));
  }
  std::sort(times.begin(), times.end());
  // For an even count this takes the upper middle: of 4 times, the one at index 2.
  medianMs = times[times.size() / 2];
  worstMs = times.back();
  return true;
}

// COPY's text format: a backslash, a tab and a line break escaped.
void AppendField(std::string& row, const std::string& text) {
  // Every field ends with a tab, and EndRow turns the last tab into the line break. An empty text
  // gives an empty string, not NULL.
  for (char c : text) {
    switch (c) {
      case '\\':
        row += "\\\\";
        break;
      case '\t':
        row += "\\t";
        break;
      case '\n':
        row += "\\n";
        break;
      case '\r':
        row += "\\r";
        break;
      default:
        row += c;
    }
  }
  row += '\t';
}

// Needs at least one field in the row, because it overwrites the final character.
void EndRow(std::string& row) { row.back() = '\n'; }

// Errors show the first 80 characters of the SQL with the server's message.
bool Run(PGconn* connection, const std::string& sql) {
  pg::Result result = pg::ExecScript(connection, sql.c_str());
  if (!pg::Succeeded(result.get())) {
    std::fprintf(stderr, "bench_pg_journal: %s: %s", sql.substr(0, 80).c_str(),
                 PQerrorMessage(connection));
    return false;
  }
  return true;
}

// Streams rows into a COPY ... FROM STDIN, `make` filling a chunk at a time.
bool Copy(PGconn* connection, const std::string& sql, int64_t rows,
          const std::function<void(int64_t, std::string&)>& make) {
  // The server must answer with the COPY IN state before any data is sent.
  pg::Result result = pg::Exec(connection, sql);
  if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
    std::fprintf(stderr, "bench_pg_journal: %s", PQerrorMessage(connection));
    return false;
  }
  std::string chunk;
  for (int64_t i = 0; i < rows; ++i) {
    make(i, chunk);
    // A chunk is sent once it passes 1 MiB or at the last row, so it can exceed 1 MiB by one row.
    if (chunk.size() > (1 << 20) || i + 1 == rows) {
      if (PQputCopyData(connection, chunk.data(), static_cast<int>(chunk.size())) != 1) {
        std::fprintf(stderr, "bench_pg_journal: %s", PQerrorMessage(connection));
        return false;
      }
      chunk.clear();
    }
  }
  // After the end marker comes the COPY's own result. Draining the rest leaves the connection
  // ready for the next command.
  if (PQputCopyEnd(connection, nullptr) != 1) return false;
  pg::Result end(PQgetResult(connection));
  if (!pg::Succeeded(end.get())) {
    std::fprintf(stderr, "bench_pg_journal: %s", PQerrorMessage(connection));
    return false;
  }
  while (PGresult* more = PQgetResult(connection)) PQclear(more);
  return true;
}

// A year of an office's traffic scaled to `calls`, written the fast way: the
// schema made by the program, its secondary indexes and the exclusion
// constraint set aside, the rows copied in, then the indexes built again
// from their own definitions.
bool Generate(const std::string& conninfo, int64_t calls) {
  // Opening a store creates the schema. The store itself is dropped at once.
  if (!OpenStore(conninfo)) return false;  // the program's schema
  PGconn* connection = PQconnectdb(conninfo.c_str());
  std::unique_ptr<PGconn, void (*)(PGconn*)> owner(connection, PQfinish);
  if (PQstatus(connection) != CONNECTION_OK) return false;
  // The underscore is escaped because LIKE reads "_" as any character. The primary key and
  // calls_recorded_once stay in place during the copy.
  pg::Result indexes = pg::Exec(connection,
                                "SELECT indexdef FROM pg_indexes WHERE schemaname = 'linnet'"
                                " AND tablename = 'calls' AND indexname LIKE 'calls\\_%'"
                                " AND indexname NOT IN ('calls_recorded_once', 'calls_pkey')");
  pg::Result constraints = pg::Exec(connection,
                                    "SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint"
                                    " WHERE conrelid = 'linnet.calls'::regclass AND contype = 'x'");
  std::vector<std::string> rebuild;
  std::string drop;
  for (int i = 0; i < PQntuples(indexes.get()); ++i) {
    rebuild.push_back(pg::Text(indexes.get(), i, 0));
    const std::string def = rebuild.back();
    // The name is the word after "INDEX ": "CREATE UNIQUE INDEX calls_x ON ..." gives calls_x.
    const size_t name = def.find("INDEX ") + 6;
    drop += "DROP INDEX linnet." + def.substr(name, def.find(' ', name) - name) + ";";
  }
  for (int i = 0; i < PQntuples(constraints.get()); ++i) {
    const std::string name = pg::Text(constraints.get(), i, 0);
    // Constraints come after the indexes in the rebuild list, so they are added back last.
    rebuild.push_back("ALTER TABLE linnet.calls ADD CONSTRAINT " + name + " " +
                      pg::Text(constraints.get(), i, 1));
    drop += "ALTER TABLE linnet.calls DROP CONSTRAINT " + name + ";";
  }
  if (!Run(connection, drop) ||
      !Run(connection, "ALTER TABLE linnet.missed_calls DISABLE TRIGGER ALL")) {
    return false;
  }

  Traffic traffic(calls);
  std::vector<std::string> missedRows;
  // The timing covers both COPYs.
  const Clock::time_point start = Clock::now();
  const bool copied = Copy(
      connection,
      "COPY linnet.calls (id, system_name, system_address, call_key, id_first, id_second,"
      " id_flag, direction, extension, number, other_party, search_text, first_state,"
      " last_state, start_utc_ms, start_local, answered, ring_ms, talk_ms, end_utc_ms,"
      " end_reason, missed_count, unhandled_count) FROM STDIN",
      calls, [&](int64_t i, std::string& chunk) {
        const JournalCall call = traffic.Call(i);
        // The texts go into the rows and the search text in UTF-8.
        const std::string extension = Windows1252ToUtf8(call.extension);
        const std::string number = Windows1252ToUtf8(call.number);
        const std::string otherParty = Windows1252ToUtf8(call.otherParty);
        const bool missed = !call.missed.empty();
        // Seven in ten missed calls were called back.
        const bool handled = missed && i % 10 < 7;
        // Ids start at 1. The sequence is later set to `calls`, so the next id follows the last
        // copied row.
        const std::string id = std::to_string(i + 1);
        for (const std::string& field :
             {id,
              std::string("Front Desk"),
              call.systemAddress,
              JournalCallKeyText(call.idFirst, call.idSecond, call.idFlag),
              std::to_string(call.idFirst),
              std::to_string(call.idSecond),
              std::string(call.idFlag ? "1" : "0"),
              std::to_string(static_cast<int>(call.direction)),
              extension,
              number,
              otherParty,
              JournalSearchText(extension, number, otherParty),
              std::to_string(call.firstState),
              std::to_string(call.lastState),
              std::to_string(call.startUtcMs),
              JournalLocalTimeText(call.startUtcMs),
              std::string(call.answered ? "1" : "0"),
              std::to_string(call.ringMs),
              std::to_string(call.talkMs),
              std::to_string(call.endUtcMs),
              std::string("0"),
              std::string(missed ? "1" : "0"),
              std::string(missed && !handled ? "1" : "0")}) {
          AppendField(chunk, field);
        }
        EndRow(chunk);
        // Missed rows wait in memory, because one connection carries only one COPY at a time.
        if (missed) {
          std::string row;
          for (const std::string& field :
               {id, std::string("1"), extension, number, otherParty, std::to_string(call.ringMs),
                handled ? std::to_string(call.endUtcMs + 600000) : std::string("\\N"),
                handled ? std::string("anna") : std::string("\\N")}) {
            // \N goes out unescaped as COPY's NULL, since AppendField would turn it into a literal
            // backslash and N.
            if (field == "\\N") {
              row += field + '\t';
            } else {
              AppendField(row, field);
            }
          }
          EndRow(row);
          missedRows.push_back(std::move(row));
        }
      });
  if (!copied) return false;
  size_t next = 0;
  if (!Copy(connection,
            "COPY linnet.missed_calls (call_id, direction, extension, number, other_party,"
            " wait_ms, handled_utc_ms, handled_by) FROM STDIN",
            static_cast<int64_t>(missedRows.size()),
            [&](int64_t, std::string& chunk) { chunk += missedRows[next++]; })) {
    return false;
  }
  std::printf("    copied %" PRId64 " calls and %zu missed rows in %.1f s\n", calls,
              missedRows.size(), MsSince(start) / 1000.0);
  std::fflush(stdout);
  const Clock::time_point indexing = Clock::now();
  // Each index is built once over the full table.
  for (const std::string& sql : rebuild) {
    if (!Run(connection, sql)) return false;
  }
  for (const std::string& sql : {std::string("ALTER TABLE linnet.missed_calls ENABLE TRIGGER ALL"),
                                 "SELECT setval(pg_get_serial_sequence('linnet.calls', 'id'), " +
                                     std::to_string(calls) + ")",
                                 std::string("VACUUM ANALYZE linnet.calls"),
                                 std::string("VACUUM ANALYZE linnet.missed_calls")}) {
    if (!Run(connection, sql)) return false;
  }
  pg::Result size = pg::Exec(connection, "SELECT pg_database_size(current_database())");
  // MB here means 10^6 bytes.
  std::printf("    indexes built and analysed in %.1f s; database %.1f MB\n",
              MsSince(indexing) / 1000.0, static_cast<double>(pg::Int(size.get(), 0, 0)) / 1e6);
  return true;
}

// The label is padded to 58 characters, followed by wall time, CPU time and the goal text.
void Report(const char* what, const Timing& timing, const char* goal) {
  std::printf("    %-58s %9.1f ms  (CPU %.1f ms)%s\n", what, timing.wallMs, timing.cpuMs, goal);
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) {
  using namespace linnet;
  using namespace linnet::bench;
  const bool quick = HasFlag(argc, argv, "--quick");
  const auto calls =
      static_cast<int64_t>(NumberOption(argc, argv, "calls", quick ? 20000 : 10000000));
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 3 : 9));
  // The four-desk runs take half each: 4 × 1,000 calls.
  const int64_t insertCalls = quick ? 100 : 2000;
  // Line buffering makes progress lines appear during a long generation.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keep=", 7) == 0) keep = argv[i] + 7;
  }
  std::string whyNot;
  std::unique_ptr<testing::PgTestServer> server = testing::PgTestServer::Launch(true, whyNot, keep);
  if (!server) {
    // A server that is not installed means a skip with exit 0; any other failure to launch exits
    // with 1.
    if (whyNot.starts_with("not installed")) {
      std::printf("    skipped: PostgreSQL %s\nsummary: office journal: skipped (no server)\n",
                  whyNot.c_str());
      return 0;
    }
    std::fprintf(stderr, "bench_pg_journal: %s\n", whyNot.c_str());
    return 1;
  }
  std::printf("  PostgreSQL server in %s, port %d, fsync on\n", server->Folder().c_str(),
              server->Port());

  std::printf("  inserts, one call a transaction unless said:\n");
  const double one = MeasureInserts(*server, 1, insertCalls, false, 1);
  std::printf("    one desk:                                   %9.0f calls/s\n", one);
  const double oneTen = MeasureInserts(*server, 1, insertCalls, false, 10);
  std::printf("    one desk, ten calls a transaction:          %9.0f calls/s\n", oneTen);
  const double four = MeasureInserts(*server, 4, insertCalls / 2, false, 1);
  std::printf("    four desks at once, each its own calls:     %9.0f calls/s\n", four);
  // Each desk wrote every call, so the writes are four times the calls gained.
  const double same = MeasureInserts(*server, 4, insertCalls / 2, true, 1);
  std::printf("    four desks at once, all the same calls:     %9.0f calls/s (%.0f writes/s)\n",
              same, same * 4);
  // MeasureInserts returns 0 on any failure.
  if (one == 0 || oneTen == 0 || four == 0 || same == 0) return 1;

  double markMedian = 0;
  double markWorst = 0;
  if (!MeasureMarkLatency(*server, quick ? 5 : 50, markMedian, markWorst)) return 1;
  std::printf(
      "    a handled mark from one desk to another: median %.2f ms, worst %.2f ms (goal "
      "< 1 s)\n",
      markMedian, markWorst);

  std::printf("  a journal of %lld calls:\n", static_cast<long long>(calls));
  // Kept from an earlier run with --keep when it was made whole.
  const std::string database = "history_" + std::to_string(calls);
  bool existed = false;
  std::string conninfo = server->Database(database, existed);
  // The DO block raises unless the marker row exists, and success returns "". The marker is
  // written only after Generate succeeds, so an interrupted generation is dropped and made again.
  if (existed && server->Run("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM linnet.journal_meta WHERE"
                             " name = 'bench_generated') THEN RAISE 'unfinished'; END IF; END $$",
                             database) == "") {
    std::printf("    kept from an earlier run in %s\n", keep.c_str());
  } else {
    if (existed) {
      // FORCE drops the database even while connections remain.
      server->Run("DROP DATABASE " + database + " WITH (FORCE)");
      conninfo = server->Database(database, existed);
    }
    // An empty conninfo means the database could not be made.
    if (conninfo.empty() || !Generate(conninfo, calls) ||
        server->Run("INSERT INTO linnet.journal_meta VALUES ('bench_generated', '" +
                        std::to_string(calls) + "')",
                    database) != "") {
      return 1;
    }
  }
  auto store = OpenStore(conninfo);
  if (!store) return 1;
  std::vector<JournalEntry> rows;
  int64_t count = 0;
  const char* goal = " < 200 ms";
  // The first page (what the history shows first) and the count of the
  // matches (the figure beside it), each on its own.
  double worstPage = 0;
  double worstCount = 0;
  // The first page and the count are timed apart, each as the median of the runs. Only searches
  // feed the worst figures and carry the goal.
  const auto measure = [&](const std::string& what, const JournalFilter& filter, bool search) {
    JournalPageQuery query;
    query.filter = filter;
    // A failing query inside the timing prints its message but does not stop the run.
    const Timing page = Median(runs, [&] { Check(store->Query(query, rows)); });
    const Timing counted = Median(runs, [&] { Check(store->Count(filter, count)); });
    Report((what + ": first page of 100").c_str(), page, search ? goal : "");
    Report((what + ": count").c_str(), counted, "");
    // The count shown is the one left by the last run.
    std::printf("      %lld calls\n", static_cast<long long>(count));
    if (search) {
      worstPage = std::max(worstPage, page.wallMs);
      worstCount = std::max(worstCount, counted.wallMs);
    }
  };
  measure("all calls", {}, false);
  // A caller's number from the middle of the year, typed as the user types it.
  JournalPageQuery middle;
  middle.filter.fromUtcMs = kYearStart + kYearMs / 2;
  middle.sort = JournalColumn::Start;
  middle.descending = false;
  middle.limit = 1;
  if (!Check(store->Query(middle, rows)) || rows.empty()) return 1;
  const std::string number = rows[0].number;
  // The number's last 3, 4 and 6 characters: "0301234567" gives "567", "4567" and "234567".
  for (size_t digits : {3, 4, 6}) {
    JournalFilter filter;
    filter.search = number.substr(number.size() - digits);
    measure("search \"" + filter.search + "\"", filter, true);
  }
  JournalFilter name;
  // A name with a non-ASCII letter, in UTF-8.
  name.search = "m\xC3\xBCller";
  measure("search \"m\xC3\xBCller\"", name, true);
  JournalFilter notHandled;
  notHandled.kind = JournalKind::NotHandled;
  // 30 × 86,400,000 ms is 30 days before the year's end.
  notHandled.fromUtcMs = kYearStart + kYearMs - 30LL * 86400000;
  measure("not handled, last 30 days", notHandled, false);
  JournalPageQuery deep;
  Check(store->Query(deep, rows));
  // Walks the cursor through 99 pages, stopping early on an empty one. deep.after then points past
  // page 99, so each timed run fetches page 100.
  for (int page = 0; page < 99 && !rows.empty(); ++page) {
    deep.after = JournalCursorAfter(rows.back(), JournalColumn::Start);
    Check(store->Query(deep, rows));
  }
  Report("page 100 through the cursor", Median(runs, [&] { store->Query(deep, rows); }), "");
  std::vector<JournalMissedEntry> missed;
  // 7 × 86,400,000 ms: the last seven days of the year.
  Report(
      "unhandled missed calls of 7 days (start-up)",
      Median(runs, [&] { store->UnhandledMissed(kYearStart + kYearMs - 7LL * 86400000, missed); }),
      "");
  JournalStatistics statistics;
  JournalFilter month;
  month.fromUtcMs = kYearStart + kYearMs - 30LL * 86400000;
  Report("statistics, last 30 days", Median(runs, [&] { store->Statistics(month, statistics); }),
         "");

  std::printf(
      "summary: office journal: %.0f calls/s from one desk, %.0f from four, %.0f when four "
      "record the same calls; a mark reaches another desk in %.1f ms; on %lld calls a search's "
      "first page within %.0f ms (goal < 200 ms), its count within %.0f ms\n",
      one, four, same, markMedian, static_cast<long long>(calls), worstPage, worstCount);
  return 0;
}
