/*
 * Checks the spool that keeps journal writes while the office server cannot be reached. The codec
 * tests turn calls and mark requests into bytes, insist they decode exactly, and require any cut
 * or padded input to be refused. The spool tests append batches to an SQLite file, peek them in
 * order, and remove them by the returned position; only one program may hold the file at a time.
 * SpooledJournalStore is then driven through ReplayNow against a server journal that the fixture
 * switches on and off, with a listener recording each state it reports. Last, a JournalWriter is
 * layered on top.
 */
#include "journal/journal_spool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using namespace std::chrono_literals;

TEST(JournalSpoolCodecTest, CallsAndMarksComeBackExactly) {
  JournalCall call = MissedCall(4000000000u, -kDayStart);  // the largest key, a start before 1970
  call.idSecond = 77;
  call.direction = JournalDirection::InOut;
  call.systemName = "B\xFCro";
  // Built with an explicit length of 8 so the embedded NUL stays in the string; comparing
  // otherParty below shows the codec keeps the bytes after a NUL.
  call.otherParty = std::string("nul\0byte", 8);
  call.startLocal = "2026-12-12T10:00:00+01:00";
  call.endReason = JournalEndReason::Swept;
  // Added to the row MissedCall already gives, which is why two missed rows come back; the wait is
  // the largest 32-bit value, so any narrower field would alter it.
  call.missed.push_back({JournalDirection::InOut, "x", "", "y", 0xFFFFFFFFu});
  JournalCall back;
  ASSERT_TRUE(JournalDecodeCall(JournalEncodeCall(call), back));
  // Encoding the decoded call again and comparing the bytes checks every field at once; the lines
  // after look at the values most easily bent.
  EXPECT_EQ(JournalEncodeCall(back), JournalEncodeCall(call));
  EXPECT_EQ(back.otherParty, call.otherParty);
  EXPECT_EQ(back.startUtcMs, -kDayStart);
  ASSERT_EQ(back.missed.size(), 2u);
  EXPECT_EQ(back.missed[1].waitMs, 0xFFFFFFFFu);

  // Two refs to the same call, the second in the InOut view, under a mark whose handled flag is
  // false, so losing a false flag or the second ref shows.
  JournalMarkRequest marks{{RefOf(call), RefOf(call, JournalDirection::InOut)},
                           {false, kDayStart + 5, "anna"}};
  JournalMarkRequest marksBack;
  ASSERT_TRUE(JournalDecodeMarks(JournalEncodeMarks(marks), marksBack));
  EXPECT_EQ(JournalEncodeMarks(marksBack), JournalEncodeMarks(marks));
  EXPECT_FALSE(marksBack.mark.handled);
  EXPECT_EQ(marksBack.refs[1].direction, JournalDirection::InOut);

  // Cut short, or with bytes too many, an item is not read.
  const std::string bytes = JournalEncodeCall(call);
  // Lengths 0, 1, half and one short of the whole must all fail, so the decoder checks that each
  // field fits before reading it.
  for (size_t length : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(JournalDecodeCall(bytes.substr(0, length), back)) << length;
  }
  // One extra byte at the end is refused too: a decode succeeds only when the input is used up
  // exactly.
  EXPECT_FALSE(JournalDecodeCall(bytes + "x", back));
  // Call bytes given to the mark decoder fail, so the two kinds of item are never taken for one
  // another.
  EXPECT_FALSE(JournalDecodeMarks(bytes, marksBack));
}

TEST(JournalSpoolTest, KeepsItemsInOrderUntilRemovedAndIsOneProgramsAlone) {
  TempJournal folder;
  const std::string path = (folder.Folder() / "spool.sqlite3").string();
  JournalStatus status;
  auto spool = JournalSpool::Open(path, status);
  ASSERT_NE(spool, nullptr) << status.message;
  // The first batch holds two calls and one mark, and the second holds one call; Waiting then
  // counts 3 calls and 4 items, with marks counting as items but not as calls.
  JournalBatch first = BatchOf({AnsweredCall(1, kDayStart), MissedCall(2, kDayStart)});
  first.marks.push_back({{RefOf(MissedCall(2, kDayStart))}, {true, kDayStart, "anna"}});
  ASSERT_TRUE(spool->Append(first).IsOk());
  ASSERT_TRUE(spool->Append(BatchOf({AnsweredCall(3, kDayStart)})).IsOk());
  int64_t calls = 0;
  int64_t items = 0;
  ASSERT_TRUE(spool->Waiting(calls, items).IsOk());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(items, 4);

  // A second program cannot take it.
  JournalStatus busy;
  // The first spool is still open, so this Open fails with Busy and names the path in its message.
  EXPECT_EQ(JournalSpool::Open(path, busy), nullptr);
  EXPECT_EQ(busy.error, JournalError::Busy);
  EXPECT_EQ(busy.message, "Another Linnet program uses the spool " + path + ".");

  JournalBatch batch;
  int64_t last = 0;
  // With room for 3 items, Peek returns the first batch whole (2 calls, 1 mark) and stops before
  // the third call; last is what Remove takes to drop exactly what was peeked.
  ASSERT_TRUE(spool->Peek(3, batch, last).IsOk());
  ASSERT_EQ(batch.calls.size(), 2u);
  EXPECT_EQ(batch.calls[0].idFirst, 1u);
  EXPECT_EQ(batch.calls[1].idFirst, 2u);
  ASSERT_EQ(batch.marks.size(), 1u);
  ASSERT_TRUE(spool->Remove(last).IsOk());
  ASSERT_TRUE(spool->Peek(3, batch, last).IsOk());
  ASSERT_EQ(batch.calls.size(), 1u);
  EXPECT_EQ(batch.calls[0].idFirst, 3u);

  // What was not removed is there for the next program.
  spool.reset();
  spool = JournalSpool::Open(path, status);
  ASSERT_NE(spool, nullptr) << status.message;
  ASSERT_TRUE(spool->Waiting(calls, items).IsOk());
  EXPECT_EQ(items, 1);
  ASSERT_TRUE(spool->Peek(10, batch, last).IsOk());
  ASSERT_TRUE(spool->Remove(last).IsOk());
  ASSERT_TRUE(spool->Peek(10, batch, last).IsOk());
  // With nothing left, Peek still succeeds, with an empty batch and a last of 0.
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(batch.empty());
}

TEST(JournalSpoolTest, AnotherFileIsNotTakenForASpool) {
  TempJournal journal;
  // TempJournal opens an SQLite journal at this path; the spool opener refuses it with NotAJournal
  // instead of using it.
  ASSERT_NE(journal.Open(), nullptr);  // a journal, not a spool
  JournalStatus status;
  EXPECT_EQ(JournalSpool::Open(journal.Path(), status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotAJournal);
  EXPECT_EQ(status.message, journal.Path() + " is not a Linnet spool of the office journal.");
}

TEST(JournalSpoolTest, TheStatusTextSaysWhyAndHowManyCallsWait) {
  struct Case {
    JournalError error;
    int64_t waiting;
    const char* text;
  };
  // No error gives an empty text, whatever waits; each error has its own wording and then the
  // count, with "call" for exactly 1 and "calls" for 0 and more.
  const Case cases[] = {
      {JournalError::None, 5, ""},
      {JournalError::Unreachable, 3, "Journal: office server unreachable \u2014 3 calls waiting"},
      {JournalError::Unreachable, 1, "Journal: office server unreachable \u2014 1 call waiting"},
      {JournalError::Unreachable, 0, "Journal: office server unreachable \u2014 0 calls waiting"},
      {JournalError::Refused, 2,
       "Journal: office server refused the connection \u2014 2 calls waiting"},
      {JournalError::NewerSchema, 2,
       "Journal: office server needs a newer Linnet \u2014 2 calls waiting"},
      {JournalError::Full, 2, "Journal: office server cannot be written \u2014 2 calls waiting"},
  };
  for (const Case& c : cases) {
    JournalSpoolState state;
    state.server.error = c.error;
    state.callsWaiting = c.waiting;
    EXPECT_EQ(JournalSpoolStatusText(state), c.text);
  }
}

// The office server stands in as an SQLite journal that the test lets be
// reached or not.
class SpooledStoreTest : public ::testing::Test {
 protected:
  JournalStoreOpener Opener() {
    // Every use of the opener is counted in opens; while reachable is false it fails with
    // Unreachable and leaves the server file alone.
    return [this](JournalStatus& status) -> std::unique_ptr<JournalStore> {
      ++opens;
      if (!reachable) {
        status = JournalStatus::Failed(JournalError::Unreachable, "away for the test");
        return nullptr;
      }
      return SqliteJournalStore::Open(server.Path(), {}, status);
    };
  }
  std::unique_ptr<SpooledJournalStore> Open() {
    JournalSpoolOptions options;
    options.retryInterval = 1h;  // only ReplayNow retries
    options.replayBatch = 3;
    JournalStatus status;
    auto store = SpooledJournalStore::Open(
        Opener(), "the test server", SpoolPath(), options,
        [this](const JournalSpoolState& state) {
          std::lock_guard lock(mutex);
          // A state without error is kept as "ok" plus the number waiting, any other as
          // JournalSpoolStatusText, so the tests compare plain strings.
          heard.push_back(state.server.IsOk() ? "ok " + std::to_string(state.callsWaiting)
                                              : JournalSpoolStatusText(state));
        },
        status);
    EXPECT_NE(store, nullptr) << status.message;
    return store;
  }
  std::string SpoolPath() const { return (spoolFolder.Folder() / "spool.sqlite3").string(); }
  // Returns a copy taken under the mutex the listener also locks, so no report is being appended
  // while the copy is made.
  std::vector<std::string> Heard() {
    std::lock_guard lock(mutex);
    return heard;
  }

  TempJournal server;
  TempJournal spoolFolder;
  std::atomic<bool> reachable{true};
  std::atomic<int> opens{0};
  std::mutex mutex;
  std::vector<std::string> heard;
};

TEST_F(SpooledStoreTest, WhileTheServerIsAwayCallsWaitAndGoInOrderWhenItIsBack) {
  reachable = false;
  auto store = Open();
  // Even with nothing waiting, a failed replay is reported, with a count of 0.
  store->ReplayNow();
  EXPECT_EQ(Heard(),
            std::vector<std::string>{"Journal: office server unreachable \u2014 0 calls waiting"});
  const JournalCall missed = MissedCall(5, kDayStart + 5 * kMinute);
  for (uint32_t i = 1; i <= 7; ++i) {
    // Call 5 is the missed one; batch 6 marks it handled and batch 7 takes that back, so the order
    // of replay decides what the server ends with.
    JournalBatch batch = BatchOf({i == 5 ? missed : AnsweredCall(i, kDayStart + i * kMinute)});
    if (i == 6) batch.marks.push_back({{RefOf(missed)}, {true, kDayStart + kHour, "anna"}});
    if (i == 7) batch.marks.push_back({{RefOf(missed)}, {false, kDayStart + kHour, "bernd"}});
    // Write succeeds although the server is away, because the batch goes into the spool.
    ASSERT_TRUE(store->Write(batch).IsOk());  // kept: nothing is lost
  }
  store->ReplayNow();
  EXPECT_EQ(store->State().callsWaiting, 7);
  EXPECT_EQ(store->State().server.error, JournalError::Unreachable);
  EXPECT_EQ(Heard().back(), "Journal: office server unreachable \u2014 7 calls waiting");
  JournalStatus status;
  std::vector<JournalEntry> rows;
  // Reads are not served from the spool: a query while the server is away fails with Unreachable.
  EXPECT_EQ(store->Query({}, rows).error, JournalError::Unreachable);

  reachable = true;
  // Once the server is reachable, a single ReplayNow empties the whole spool and reports "ok 0".
  store->ReplayNow();
  EXPECT_EQ(store->State().callsWaiting, 0);
  EXPECT_TRUE(store->State().server.IsOk());
  EXPECT_EQ(Heard().back(), "ok 0");
  // In the order recorded: the ids follow it, and the mark was taken back last.
  auto check = server.Open();
  rows = AllCalls(*check);
  ASSERT_EQ(rows.size(), 7u);
  // Rows come newest first, so idFirst runs from 7 down to 1, and the server's ids fall with them:
  // each call got its id in the order it was recorded.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].idFirst, 7 - i);  // newest first
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i].id, rows[i - 1].id);
  // rows[2] is call 5; its unhandled count of 1 shows that bernd's undo was applied after anna's
  // mark.
  EXPECT_EQ(rows[2].unhandledCount, 1);
  // Reads go to the server.
  int64_t count = 0;
  ASSERT_TRUE(store->Count({}, count).IsOk());
  EXPECT_EQ(count, 7);
}

TEST_F(SpooledStoreTest, WhatAStoppedProgramLeftInTheSpoolGoesAfterTheNextStart) {
  reachable = false;
  {
    auto store = Open();
    ASSERT_TRUE(
        store->Write(BatchOf({AnsweredCall(1, kDayStart), AnsweredCall(2, kDayStart)})).IsOk());
    store->ReplayNow();
  }
  reachable = true;
  auto store = Open();
  store->ReplayNow();
  auto check = server.Open();
  EXPECT_EQ(AllCalls(*check).size(), 2u);
  EXPECT_EQ(store->State().callsWaiting, 0);
}

TEST_F(SpooledStoreTest, AServerThatAnswersGetsEachCallAtOnceAndNothingIsReported) {
  auto store = Open();
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(store->Write(BatchOf({AnsweredCall(i, kDayStart)})).IsOk());
    store->ReplayNow();
  }
  auto check = server.Open();
  EXPECT_EQ(AllCalls(*check).size(), 5u);
  EXPECT_TRUE(Heard().empty());
  // Five writes and five replays used one server connection, which stays open between replays.
  EXPECT_EQ(opens.load(), 1);  // one connection for the replay, kept
}

TEST_F(SpooledStoreTest, AWriterOnTheSpooledStoreLosesNothingWhileTheServerIsAway) {
  reachable = false;
  JournalWriterOptions options;
  // A batch delay and retry interval of an hour keep the writer from acting on its own, so only
  // Flush moves the calls.
  options.batchDelay = 1h;
  options.retryInterval = 1h;
  options.retentionDays = 0;
  std::vector<std::string> writerHeard;
  {
    JournalWriter writer(
        [this](JournalStatus&) -> std::unique_ptr<JournalStore> { return Open(); }, options,
        [&](const JournalStatus& status) { writerHeard.push_back(status.message); });
    for (uint32_t i = 0; i < 4; ++i) writer.Record(AnsweredCall(i, kDayStart));
    // Flush reports success because the spooled store took the calls, though the server was away,
    // and the writer's status callback hears nothing.
    EXPECT_TRUE(writer.Flush());  // in the spool: the writer holds nothing
    EXPECT_EQ(writer.Pending(), 0u);
  }
  EXPECT_TRUE(writerHeard.empty());
  reachable = true;
  auto store = Open();
  // The writer and its store are gone; a fresh store on the same spool sends all four calls to the
  // server.
  store->ReplayNow();
  auto check = server.Open();
  EXPECT_EQ(AllCalls(*check).size(), 4u);
}

}  // namespace
}  // namespace linnet
