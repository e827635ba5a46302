/*
 * Tests JournalWriter, which holds recorded calls and handled marks in memory and writes them to a
 * SQLite store that it opens through a JournalStoreOpener, reporting status changes to a listener.
 * Most tests use ManualOptions so that nothing is written until Flush or Close. They then check
 * Pending, Dropped and Status, and read the database back through TempJournal or CountCalls.
 * Failures come from GatedOpener refusing to open, a page-count cap that fills the file, and a
 * read-only folder inside a child process. HeardReports locks each append and read, because the
 * writer also writes from its own timer, as WritesOnItsOwnAfterTheBatchDelay shows.
 */
#include "journal/journal_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using namespace std::chrono_literals;

// What the listener heard, one line per report: the message, or "ok".
class HeardReports {
 public:
  // The callback captures this, so a HeardReports must outlive any writer it is given to. Each
  // report appends to both vectors, so Lines()[i] and Kinds()[i] describe the same report.
  JournalStatusListener Listener() {
    return [this](const JournalStatus& status) {
      std::lock_guard lock(mutex_);
      lines_.push_back(status.IsOk() ? "ok" : status.message);
      kinds_.push_back(status.error);
    };
  }
  // Returns a copy taken under the lock, so the test can inspect it while the listener keeps
  // appending.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<JournalError> Kinds() const {
    std::lock_guard lock(mutex_);
    return kinds_;
  }

 private:
  // Mutable so the const accessors can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<JournalError> kinds_;
};

// Only Flush and Close write, so that every test decides when.
JournalWriterOptions ManualOptions() {
  JournalWriterOptions options;
  options.batchDelay = 1h;
  options.retryInterval = 1h;
  options.retentionDays = 0;
  return options;
}

// Captures path and options by value, so the opener stays valid after the caller's arguments are
// gone. It opens a fresh store on every call.
JournalStoreOpener OpenerOf(const std::string& path, const SqliteJournalOptions& options = {}) {
  return [path, options](JournalStatus& status) -> std::unique_ptr<JournalStore> {
    return SqliteJournalStore::Open(path, options, status);
  };
}

// Opens its own store on a separate connection and counts every row with an empty filter. It
// returns -1 if the open fails, and also if Count leaves the value unset.
int64_t CountCalls(const std::string& path) {
  JournalStatus status;
  auto store = SqliteJournalStore::Open(path, {}, status);
  if (!store) return -1;
  int64_t count = -1;
  store->Count({}, count);
  return count;
}

// SQLite commit-hook callback: it increments the int passed as user data, and returning 0 lets the
// commit go ahead.
int CountCommits(void* commits) {
  ++*static_cast<int*>(commits);
  return 0;
}

TEST(JournalWriterTest, FlushWritesWhatWasRecordedInOneTransaction) {
  TempJournal journal;
  int commits = 0;
  // The hook is installed only after Open returns, so commits made while Open sets up the schema
  // are not counted.
  JournalStoreOpener opener = [&](JournalStatus& status) -> std::unique_ptr<JournalStore> {
    auto store = SqliteJournalStore::Open(journal.Path(), {}, status);
    if (store) sqlite3_commit_hook(store->Handle(), CountCommits, &commits);
    return store;
  };
  HeardReports reports;
  JournalWriter writer(opener, ManualOptions(), reports.Listener());
  // This Flush has nothing to write; it makes the writer open the store, so the hook is in place
  // before anything is recorded.
  ASSERT_TRUE(writer.Flush());
  const JournalCall missed = MissedCall(100, kDayStart);
  for (uint32_t i = 0; i < 50; ++i) writer.Record(AnsweredCall(i, kDayStart + i * kMinute));
  writer.Record(missed);
  writer.SetHandled({RefOf(missed)}, {true, kDayStart + kHour, "anna"});
  // 50 answered calls plus the missed call plus one mark give 52. A mark counts toward Pending
  // just as a call does.
  EXPECT_EQ(writer.Pending(), 52u);
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(writer.Pending(), 0u);
  // All 52 items land in a single commit.
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(writer.Status().IsOk());
  EXPECT_TRUE(reports.Lines().empty());
  writer.Close();
  auto store = journal.Open();
  std::vector<JournalEntry> rows = AllCalls(*store);
  // 51 rows: the mark changes the missed call's row instead of adding a new one.
  ASSERT_EQ(rows.size(), 51u);
  auto missedRow = std::find_if(rows.begin(), rows.end(),
                                [](const JournalEntry& row) { return row.idFirst == 100; });
  ASSERT_NE(missedRow, rows.end());
  EXPECT_EQ(missedRow->handledBy, "anna");
}

TEST(JournalWriterTest, WritesOnItsOwnAfterTheBatchDelay) {
  TempJournal journal;
  JournalWriterOptions options = ManualOptions();
  options.batchDelay = 10ms;
  JournalWriter writer(OpenerOf(journal.Path()), options, {});
  writer.Record(AnsweredCall(1, kDayStart));
  // Waits for the writer's own batch, with no Flush; the bound only ends a broken run.
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  // Waits until nothing is pending and the row can be seen from a separate connection, or until
  // the 30 s bound passes.
  while ((writer.Pending() != 0 || CountCalls(journal.Path()) != 1) &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(CountCalls(journal.Path()), 1);
  EXPECT_EQ(writer.Pending(), 0u);
}

TEST(JournalWriterTest, MarksFollowTheirCallsInTheOrderGiven) {
  TempJournal journal;
  JournalWriter writer(OpenerOf(journal.Path()), ManualOptions(), {});
  const JournalCall call = MissedCall(1, kDayStart);
  writer.Record(call);
  // Three marks on one call: the last one given must win, so the writer has to keep marks in order
  // behind the call they refer to.
  writer.SetHandled({RefOf(call)}, {true, kDayStart + 1, "anna"});
  writer.SetHandled({RefOf(call)}, {false, kDayStart + 2, "anna"});
  writer.SetHandled({RefOf(call)}, {true, kDayStart + 3, "bernd"});
  ASSERT_TRUE(writer.Flush());
  auto store = journal.Open();
  JournalEntry entry = AllCalls(*store)[0];
  EXPECT_EQ(entry.handledBy, "bernd");
  EXPECT_EQ(entry.handledUtcMs, kDayStart + 3);
}

TEST(JournalWriterTest, CloseWritesWhatIsLeft) {
  TempJournal journal;
  {
    JournalWriter writer(OpenerOf(journal.Path()), ManualOptions(), {});
    for (uint32_t i = 0; i < 3; ++i) writer.Record(AnsweredCall(i, kDayStart));
    // Close returns the number of items it could not write, which is 0 here.
    EXPECT_EQ(writer.Close(), 0u);
    writer.Record(AnsweredCall(9, kDayStart));  // too late
    // A Record after Close is counted as dropped, not queued.
    EXPECT_EQ(writer.Dropped(), 1u);
  }
  // Counted after the writer has been destroyed.
  EXPECT_EQ(CountCalls(journal.Path()), 3);
}

// A store that opens only when the test lets it.
class GatedOpener {
 public:
  explicit GatedOpener(std::string path) : path_(std::move(path)) {}
  JournalStoreOpener Opener() {
    return [this](JournalStatus& status) -> std::unique_ptr<JournalStore> {
      if (closed_) {
        status = JournalStatus::Failed(JournalError::CannotOpen, "closed for the test");
        return nullptr;
      }
      return SqliteJournalStore::Open(path_, {}, status);
    };
  }
  // Starts true, so every open fails until the test clears it. It is atomic because the writer's
  // own thread can run the opener while the test changes the flag.
  std::atomic<bool> closed_{true};

 private:
  std::string path_;
};

TEST(JournalWriterTest, AJournalThatCannotBeOpenedIsToldOnceAndTheCallsWait) {
  TempJournal journal;
  GatedOpener gate(journal.Path());
  HeardReports reports;
  JournalWriter writer(gate.Opener(), ManualOptions(), reports.Listener());
  EXPECT_TRUE(writer.Flush());  // nothing recorded, nothing waiting ...
  EXPECT_EQ(reports.Lines(), std::vector<std::string>{"closed for the test"});  // ... but told
  for (uint32_t i = 0; i < 4; ++i) {
    writer.Record(AnsweredCall(i, kDayStart));
    // Each Flush fails, but the report count stays at one: a failure that repeats is not reported
    // again.
    EXPECT_FALSE(writer.Flush());
  }
  EXPECT_EQ(writer.Pending(), 4u);
  EXPECT_EQ(writer.Status().error, JournalError::CannotOpen);
  EXPECT_EQ(reports.Lines().size(), 1u);
  gate.closed_ = false;
  EXPECT_TRUE(writer.Flush());
  // Recovery is reported as "ok" once the store opens.
  EXPECT_EQ((reports.Lines()), (std::vector<std::string>{"closed for the test", "ok"}));
  EXPECT_EQ(writer.Pending(), 0u);
  EXPECT_EQ(CountCalls(journal.Path()), 4);
}

TEST(JournalWriterTest, BeyondTheHeldLimitTheOldestGo) {
  TempJournal journal;
  GatedOpener gate(journal.Path());
  JournalWriterOptions options = ManualOptions();
  // With maxHeld 3 and five calls held, the two oldest (ids 1 and 2) are dropped and 3, 4 and 5
  // stay.
  options.maxHeld = 3;
  JournalWriter writer(gate.Opener(), options, {});
  for (uint32_t i = 1; i <= 5; ++i) writer.Record(AnsweredCall(i, kDayStart));
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(writer.Pending(), 3u);
  EXPECT_EQ(writer.Dropped(), 2u);
  gate.closed_ = false;
  EXPECT_TRUE(writer.Flush());
  auto store = journal.Open();
  std::vector<uint32_t> kept;
  for (const JournalEntry& entry : AllCalls(*store)) kept.push_back(entry.idFirst);
  // Sorted, so the check does not depend on the order AllCalls returns.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<uint32_t>{3, 4, 5}));
}

TEST(JournalWriterTest, CloseOfAFailingWriterSaysWhatIsLostAndTellsNobody) {
  TempJournal journal;
  GatedOpener gate(journal.Path());
  HeardReports reports;
  JournalWriter writer(gate.Opener(), ManualOptions(), reports.Listener());
  writer.Record(AnsweredCall(1, kDayStart));
  writer.Record(AnsweredCall(2, kDayStart));
  EXPECT_FALSE(writer.Flush());
  // Close reports the 2 calls it could not write, and it adds no report beyond the first failure.
  EXPECT_EQ(writer.Close(), 2u);
  EXPECT_EQ(reports.Lines().size(), 1u);
}

TEST(JournalWriterTest, AFullDiskIsToldOnceAndNoCallIsLostOnceThereIsRoom) {
  TempJournal journal;
  // Page count of an empty journal, measured on a scratch file, so that limit leaves room for only
  // 4 more pages.
  int64_t emptyPages = 0;
  {
    TempJournal scratch;
    auto store = scratch.Open();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(store->Handle(), "PRAGMA page_count", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    emptyPages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  std::atomic<int64_t> limit{emptyPages + 4};
  JournalStoreOpener opener = [&](JournalStatus& status) -> std::unique_ptr<JournalStore> {
    SqliteJournalOptions options;
    // Each open reads limit afresh, so changing limit later takes effect only when the writer
    // opens the store again.
    options.maxPageCount = limit;
    return SqliteJournalStore::Open(journal.Path(), options, status);
  };
  HeardReports reports;
  JournalWriter writer(opener, ManualOptions(), reports.Listener());
  uint32_t recorded = 0;
  uint32_t written = 0;
  // Records one call with a 200-character party and flushes it, until a flush fails. written keeps
  // the count from before the failing call, and 5000 bounds the loop.
  while (recorded < 5000) {
    JournalCall call = MissedCall(recorded, kDayStart + recorded);
    call.otherParty = std::string(200, 'x');
    writer.Record(call);
    ++recorded;
    if (!writer.Flush()) break;
    written = recorded;
  }
  ASSERT_LT(recorded, 5000u) << "the journal never filled up";
  EXPECT_GT(written, 0u);
  ASSERT_EQ(reports.Lines().size(), 1u);
  EXPECT_EQ(reports.Lines()[0],
            "Cannot write the call journal " + journal.Path() + ": the disk is full.");
  EXPECT_EQ(reports.Kinds()[0], JournalError::Full);
  for (uint32_t i = 0; i < 5; ++i) writer.Record(MissedCall(10000 + i, kDayStart));
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(reports.Lines().size(), 1u);
  // 6 pending: the call whose flush failed plus the 5 recorded since.
  EXPECT_EQ(writer.Pending(), 6u);
  // What was written before is whole.
  EXPECT_EQ(CountCalls(journal.Path()), written);

  // Lifts the cap for the next open; the following Flush succeeding shows the writer reopens the
  // store after a failure.
  limit = 0;  // room again
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(reports.Lines().back(), "ok");
  // recorded + 5 means every call, including the one whose first flush failed.
  EXPECT_EQ(CountCalls(journal.Path()), recorded + 5);
}

TEST(JournalWriterTest, PrunesAtStartAndThenOnceADay) {
  TempJournal journal;
  std::atomic<int64_t> now{kDayStart};
  {
    auto store = journal.Open();
    ASSERT_TRUE(store
                    ->Write(BatchOf({AnsweredCall(1, kDayStart - 400 * kDay),
                                     AnsweredCall(2, kDayStart - 10 * kDay)}))
                    .IsOk());
  }
  JournalWriterOptions options = ManualOptions();
  options.retentionDays = 30;
  // The writer reads the current time from the atomic now, which lets the test move the clock.
  options.nowUtcMs = [&] { return now.load(); };
  JournalWriter writer(OpenerOf(journal.Path()), options, {});
  // The first Flush prunes at start: with 30-day retention, call 1 (400 days old) goes and call 2
  // (10 days old) stays.
  ASSERT_TRUE(writer.Flush());
  EXPECT_EQ(CountCalls(journal.Path()), 1);
  // 25 days later call 2 is 35 days old, past the 30 days, and the next Flush prunes it while
  // adding call 3.
  now += 25 * kDay;
  writer.Record(AnsweredCall(3, now));
  ASSERT_TRUE(writer.Flush());
  EXPECT_EQ(CountCalls(journal.Path()), 1);  // call 2 went, call 3 came
}

// A folder the user cannot write: only a process without root's rights sees one.
TEST(JournalWriterTest, AReadOnlyFolderIsToldOnceAndTheCallsAreWrittenOnceItIsWritable) {
  TempDirectory temp;
  const std::filesystem::path folder = temp.Path() / "linnet";
  std::filesystem::create_directory(folder);
  ShareWithChild(folder);
  const std::string path = (folder / "journal.sqlite3").string();
  const std::string result = RunInChild(
      [&] {
        std::string out;
        // 0500 takes the owner's write right away from the folder, so the journal file cannot be
        // created in it.
        chmod(folder.c_str(), 0500);
        HeardReports reports;
        {
          JournalWriter writer(OpenerOf(path), ManualOptions(), reports.Listener());
          for (uint32_t i = 0; i < 3; ++i) writer.Record(AnsweredCall(i, kDayStart));
          // to_string of the bool result gives "0" or "1".
          out += "flush " + std::to_string(writer.Flush()) + "\n";
          out += "pending " + std::to_string(writer.Pending()) + "\n";
          // Write right restored: the next Flush creates the journal and writes the three held
          // calls.
          chmod(folder.c_str(), 0700);
          out += "flush " + std::to_string(writer.Flush()) + "\n";
        }
        for (const std::string& line : reports.Lines()) out += "told: " + line + "\n";
        out += "calls " + std::to_string(CountCalls(path)) + "\n";

        // An existing journal in a folder that became read-only cannot keep
        // its write-ahead log there.
        chmod(folder.c_str(), 0500);
        HeardReports again;
        {
          JournalWriter writer(OpenerOf(path), ManualOptions(), again.Listener());
          writer.Record(AnsweredCall(7, kDayStart));
          out += "flush " + std::to_string(writer.Flush()) + "\n";
          chmod(folder.c_str(), 0700);
          out += "flush " + std::to_string(writer.Flush()) + "\n";
        }
        for (const std::string& line : again.Lines()) out += "told: " + line + "\n";
        out += "calls " + std::to_string(CountCalls(path)) + "\n";
        return out;
      },
      true);
  // The first writer reports a create failure, then ok. The second writer, meeting an existing
  // journal in a read-only folder, reports an open failure, then ok. Each writer reports each
  // failure once.
  EXPECT_EQ(result,
            "flush 0\npending 3\nflush 1\n"
            "told: Cannot create the call journal " +
                path +
                ": Permission denied.\n"
                "told: ok\n"
                "calls 3\n"
                "flush 0\nflush 1\n"
                "told: Cannot open the call journal " +
                path +
                ": the file or its folder is read-only.\n"
                "told: ok\n"
                "calls 4\n");
}

}  // namespace
}  // namespace linnet
