#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "journal/journal_fixture.h"
#include "journal/journal_writer.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using namespace std::chrono_literals;

constexpr uint32_t kBatch = 20;

JournalStoreOpener OpenerOf(const std::string& path) {
  return [path](JournalStatus& status) -> std::unique_ptr<JournalStore> {
    return SqliteJournalStore::Open(path, {}, status);
  };
}

std::string Text(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::string value = "(failed)";
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    value = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  return value;
}

int64_t CountIds(JournalStore& store, uint32_t from, uint32_t to) {
  int64_t count = 0;
  for (const JournalEntry& entry : AllCalls(store)) {
    if (entry.idFirst >= from && entry.idFirst < to) ++count;
  }
  return count;
}

// A program killed while it writes, five times over on the same file: the
// file stays whole, every batch it had confirmed is there, and a batch is
// there completely or not at all.
TEST(JournalDurabilityTest, ASigkillWhileWritingLosesNoWrittenBatchAndNeverDamagesTheFile) {
  TempJournal journal;
  uint32_t first = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(reports[0]);
      JournalWriterOptions options;
      options.batchDelay = 1h;  // one transaction per Flush, of kBatch calls
      options.retentionDays = 0;
      JournalWriter writer(OpenerOf(journal.Path()), options, {});
      for (uint32_t batch = 0;; ++batch) {
        for (uint32_t i = 0; i < kBatch; ++i) {
          const uint32_t id = first + batch * kBatch + i;
          JournalCall call =
              i % 3 == 0 ? MissedCall(id, kDayStart + id) : AnsweredCall(id, kDayStart + id);
          writer.Record(call);
        }
        if (!writer.Flush()) _exit(3);
        const uint32_t done = batch + 1;
        if (write(reports[1], &done, sizeof done) != sizeof done) _exit(4);
      }
    }
    close(reports[1]);
    // Kill it at a point that moves from round to round, while it is busy
    // with the next batch.
    const uint32_t killAfter = 8 + static_cast<uint32_t>(round) * 5;
    uint32_t confirmed = 0;
    while (confirmed < killAfter &&
           read(reports[0], &confirmed, sizeof confirmed) == sizeof confirmed) {
    }
    kill(child, SIGKILL);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    // Every batch it confirmed before it died, read or not.
    uint32_t later = 0;
    while (read(reports[0], &later, sizeof later) == sizeof later) confirmed = later;
    close(reports[0]);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child ended by itself: " << wstatus;
    ASSERT_GE(confirmed, killAfter);

    auto store = journal.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Text(store->Handle(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite3_exec(store->Handle(),
                           "INSERT INTO calls_text(calls_text) VALUES ('integrity-check')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(store->Handle());
    const uint32_t confirmedEnd = first + confirmed * kBatch;
    EXPECT_EQ(CountIds(*store, first, confirmedEnd), confirmed * kBatch);
    // The batch it was writing when it died: whole or absent.
    const int64_t next = CountIds(*store, confirmedEnd, confirmedEnd + kBatch);
    EXPECT_TRUE(next == 0 || next == kBatch) << next;
    EXPECT_EQ(CountIds(*store, confirmedEnd + kBatch, confirmedEnd + 100 * kBatch), 0);
    std::vector<JournalMissedEntry> missed;
    ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
    first = confirmedEnd + 100 * kBatch;
  }
}

// The window and a monitor on the same file: the calls both saw are one row
// each, the calls only one saw are there too, and neither waits in vain.
TEST(JournalDurabilityTest, TwoProgramsWritingOneFileKeepEveryCallOnce) {
  TempJournal journal;
  ASSERT_NE(journal.Open(), nullptr);
  auto program = [&](uint32_t ownIds, int64_t lateBy) {
    return [&journal, ownIds, lateBy] {
      JournalWriterOptions options;
      options.batchDelay = 1h;
      options.retentionDays = 0;
      std::string told;
      JournalWriter writer(OpenerOf(journal.Path()), options,
                           [&](const JournalStatus& status) { told += status.message; });
      for (uint32_t i = 0; i < 300; ++i) {
        writer.Record(MissedCall(i, kDayStart + i * kMinute + lateBy));
        if (i < 200) writer.Record(AnsweredCall(ownIds + i, kDayStart + i * kMinute));
        if (i % 10 == 9 && !writer.Flush()) return "flush failed: " + writer.Status().message;
      }
      writer.Close();
      return told.empty() ? std::string("ok") : told;
    };
  };
  ChildProcess window(program(1000, 0));
  ChildProcess monitor(program(2000, 1500));
  EXPECT_EQ(window.Finish(), "ok");
  EXPECT_EQ(monitor.Finish(), "ok");

  auto store = journal.Open();
  EXPECT_EQ(Text(store->Handle(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(CountIds(*store, 0, 300), 300);
  EXPECT_EQ(CountIds(*store, 1000, 1200), 200);
  EXPECT_EQ(CountIds(*store, 2000, 2200), 200);
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
  EXPECT_EQ(missed.size(), 300u);
}

}  // namespace
}  // namespace linnet
