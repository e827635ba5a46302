/*
 * Runs the journal store's tests against PostgreSQL. Each test gets a fresh database from the
 * shared test server through PgDatabaseTest, and a PgJournalStore is opened on that connection
 * string. Most checks are shared helpers that the SQLite tests also run, so both stores must
 * agree. The tests here add what only the server shows: a constraint the database enforces on
 * writers that bypass the store, and two stores on one database sharing the once-a-day pruning.
 * Write and OpenStore report a failed status as a non-fatal expectation and return whatever they
 * got.
 */
#include "journal/pg_journal_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "journal/journal_fixture.h"
#include "journal/journal_store_checks.h"
#include "journal/pg_test_database.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using ::testing::ElementsAre;

// A fresh database of the tests' server for each test, and a store on it.
class PgJournalStoreTest : public PgDatabaseTest {
 protected:
  void SetUp() override {
    PgDatabaseTest::SetUp();
    // The base SetUp skips when the server's programs are missing and fails when the server cannot
    // start; either way there is no database to open a store on.
    if (HasFatalFailure() || IsSkipped()) return;
    store = OpenStore();
    // This check is fatal, so no test body runs with a null store.
    ASSERT_NE(store, nullptr);
  }

  // Takes default options unless a test passes its own. A failed open is reported with the store's
  // message, and the result may be null.
  std::unique_ptr<PgJournalStore> OpenStore(const PgJournalOptions& options = {}) {
    JournalStatus status;
    auto opened = PgJournalStore::Open(conninfo, options, status);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return opened;
  }

  // Checks only non-fatally, so a failed write still lets the test go on to report its later
  // checks; the counts then stay default-constructed.
  JournalWriteCounts Write(const JournalBatch& batch) {
    JournalWriteCounts counts;
    JournalStatus status = store->Write(batch, &counts);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return counts;
  }

  std::unique_ptr<PgJournalStore> store;
};

// The SQLite test passes 17. Here the key is above 2147483647, so the key column must round-trip
// the full unsigned 32-bit range.
TEST_F(PgJournalStoreTest, ACallComesBackWithEveryFieldAndItsTextsInUtf8) {
  ExpectEveryFieldComesBack(*store, 4000000000u);  // a key beyond a signed 32-bit number
}

// The cases show the tolerance for one call recorded twice: same system address and key, with a
// start 9999 or -10000 ms away, falls inside; 10001 ms falls outside.
TEST_F(PgJournalStoreTest, ACallRecordedTwiceIsOneRow) {
  Write(BatchOf({AnsweredCall(40, kDayStart)}));
  struct Case {
    const char* what;
    int64_t startShift;
    const char* address;
    uint32_t idFirst;
    bool sameCall;
  };
  const Case cases[] = {
      {"the same start", 0, "127.0.0.1", 40, true},
      {"9.999 s later", 9999, "127.0.0.1", 40, true},
      {"10 s earlier", -10000, "127.0.0.1", 40, true},
      {"10.001 s later", 10001, "127.0.0.1", 40, false},
      {"another system", 0, "127.0.0.2", 40, false},
      {"another key", 0, "127.0.0.1", 41, false},
  };
  // The number of rows the journal should hold: the first call only, restored after each case that
  // added a row.
  int64_t rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalCall again = AnsweredCall(c.idFirst, kDayStart + c.startShift);
    again.systemAddress = c.address;
    again.number = "different";
    JournalWriteCounts counts = Write(BatchOf({again}));
    // A duplicate is counted as already there and adds nothing; a different call is counted as
    // added.
    EXPECT_EQ(counts.callsAdded, c.sameCall ? 0 : 1);
    EXPECT_EQ(counts.callsAlreadyThere, c.sameCall ? 1 : 0);
    rows += c.sameCall ? 0 : 1;
    int64_t count = 0;
    ASSERT_TRUE(store->Count({}, count).IsOk());
    EXPECT_EQ(count, rows);
    // Each different call goes again, so that the next case meets only the first.
    if (!c.sameCall) {
      // The added row is told apart from the first by its number, since most cases share key 40
      // with it.
      std::vector<JournalEntry> all = AllCalls(*store);
      auto other = std::find_if(all.begin(), all.end(),
                                [](const JournalEntry& e) { return e.number == "different"; });
      ASSERT_NE(other, all.end());
      const int64_t id = other->id;
      ASSERT_TRUE(store->Delete(std::span(&id, 1)).IsOk());
      --rows;
    }
  }
  // The first recording stands.
  EXPECT_EQ(AllCalls(*store)[0].number, "0301234567");
  // Within one batch too.
  JournalWriteCounts counts =
      Write(BatchOf({AnsweredCall(50, kDayStart), AnsweredCall(50, kDayStart + 2000)}));
  // The second call starts 2000 ms after the first with the same key, so it matches a row from the
  // same batch rather than one already in the table.
  EXPECT_EQ(counts.callsAdded, 1);
  EXPECT_EQ(counts.callsAlreadyThere, 1);
}

// A call is written at kDayStart, then a row 10000 ms later with the same address and first id is
// inserted straight through SQL; it falls within the tolerance, so the database must refuse it
// under the constraint named calls_recorded_once.
TEST_F(PgJournalStoreTest, ASecondRowWithinTheToleranceIsRefusedByTheDatabaseItself) {
  Write(BatchOf({AnsweredCall(1, kDayStart)}));
  // Another program that writes straight into the table, without our lock.
  const std::string error = server->Run(
      "INSERT INTO linnet.calls (system_name, system_address, call_key, id_first, id_second,"
      " id_flag, direction, extension, number, other_party, search_text, first_state,"
      " last_state, start_utc_ms, start_local, answered, ring_ms, talk_ms, end_utc_ms,"
      " end_reason) VALUES ('x', '127.0.0.1', '1.2.1', 1, 2, 1, 1, '', '', '', '', 0, 0, " +
          std::to_string(kDayStart + 10000) + ", '', 0, 0, 0, 0, 0)",
      database);
  // Run returns the server's error text, so the constraint's name in that text shows which rule
  // refused the row; the text is printed when the name is missing.
  EXPECT_NE(error.find("calls_recorded_once"), std::string::npos) << error;
}

TEST_F(PgJournalStoreTest, ARecordingThatBringsAMissedRowTheFirstLackedAddsOnlyThatRow) {
  ExpectAMissedRowTheFirstRecordingLackedIsAdded(*store);
}

TEST_F(PgJournalStoreTest, HandledMarksByRefKeepTheFirstWhoAndWhen) {
  ExpectHandledMarksByRefKeepTheFirstWhoAndWhen(*store);
}

TEST_F(PgJournalStoreTest, MarksByCallDeleteAndTheStartUpListWorkByIds) {
  // Call 1 gets a second missed row, so one call gives two entries. Call 3 started 8 days back,
  // and call 4 was answered.
  JournalCall both = MissedCall(1, kDayStart);
  both.endUtcMs = kDayStart + 5 * kMinute;
  both.missed.push_back({JournalDirection::InOut, "Sales \xBB Reception", "Stores", "x", 25000});
  JournalCall second = MissedCall(2, kDayStart + kMinute);
  second.endUtcMs = kDayStart + 2 * kMinute;
  Write(BatchOf({both, second, MissedCall(3, kDayStart - 8 * kDay), AnsweredCall(4, kDayStart)}));
  std::vector<JournalMissedEntry> missed;
  // The cut is kDayStart minus 7 days. Call 3 is older and call 4 was not missed, which leaves
  // call 1's two rows and call 2's one.
  ASSERT_TRUE(store->UnhandledMissed(kDayStart - 7 * kDay, missed).IsOk());
  // In the order their calls ended.
  ASSERT_EQ(missed.size(), 3u);
  // Call 2 ended at +2 minutes, before call 1's end at +5 minutes, so it comes first even though
  // it started later.
  EXPECT_EQ(missed[0].idFirst, 2u);
  EXPECT_EQ(missed[1].idFirst, 1u);
  EXPECT_EQ(missed[1].direction, JournalDirection::In);
  EXPECT_EQ(missed[2].direction, JournalDirection::InOut);
  EXPECT_EQ(missed[1].callKey, "1.2.1");

  std::map<uint32_t, int64_t> ids;
  for (const JournalEntry& entry : AllCalls(*store)) ids[entry.idFirst] = entry.id;
  const int64_t marked[] = {ids[1], ids[4]};
  int64_t changed = 0;
  ASSERT_TRUE(store->SetHandled(marked, {true, kDayStart + kHour, "anna"}, &changed).IsOk());
  EXPECT_EQ(changed, 2);  // both rows of call 1; call 4 was never missed
  // Marking again with the same values changes nothing, so changed counts only rows whose mark
  // actually differed.
  ASSERT_TRUE(store->SetHandled(marked, {true, kDayStart + kHour, "anna"}, &changed).IsOk());
  EXPECT_EQ(changed, 0);
  ASSERT_TRUE(store->SetHandled(marked, {false, 0, ""}, &changed).IsOk());
  EXPECT_EQ(changed, 2);

  // 123456 names no row and is ignored, so deleted counts the 2 calls 1 and 3.
  const int64_t removed[] = {ids[1], ids[3], 123456};
  int64_t deleted = 0;
  ASSERT_TRUE(store->Delete(removed, &deleted).IsOk());
  EXPECT_EQ(deleted, 2);
  // From time 0 every unhandled missed row is listed. Deleting call 1 took its missed rows with
  // it, leaving only call 2.
  ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].idFirst, 2u);
}

// The same small day at the office as the file journal's tests.
class PgJournalDay : public PgJournalStoreTest {
 protected:
  void SetUp() override {
    PgJournalStoreTest::SetUp();
    // WriteOfficeDay needs a store, and a skipped or failed base SetUp leaves none.
    if (store != nullptr) WriteOfficeDay(*store);
  }
};

TEST_F(PgJournalDay, KindsSearchesAndRangesPickTheSameCallsAsInAFile) {
  for (const KindCase& c : OfficeDayKinds()) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    JournalFilter filter;
    filter.kind = c.kind;
    EXPECT_EQ(MatchingCalls(*store, filter), c.expected);
  }
  std::vector<SearchCase> searches = OfficeDaySearches();
  searches.push_back({"\\", {}});  // LIKE's escape is plain text too
  // Texts are searched one at a time: nothing spans two.
  searches.push_back({"0301234567\nreception", {}});
  for (const SearchCase& c : searches) {
    SCOPED_TRACE(c.search);
    JournalFilter filter;
    filter.search = c.search;
    EXPECT_EQ(MatchingCalls(*store, filter), c.expected);
  }
  ExpectRangesAndKindsAndSearchesCombine(*store);
}

TEST_F(PgJournalDay, EveryColumnSortsBothWaysAndPagesJoinWithoutGapsOrOverlaps) {
  // These are the same names in the same order as the SQLite store's TextsSortByTheirCharacters
  // test, so both stores must sort text alike.
  ExpectEveryColumnPagesInItsOrder(*store);
  JournalPageQuery byName;
  byName.sort = JournalColumn::OtherParty;
  byName.descending = false;
  std::vector<JournalEntry> rows;
  ASSERT_TRUE(store->Query(byName, rows).IsOk());
  std::vector<std::string> names;
  for (const JournalEntry& row : rows) names.push_back(row.otherParty);
  EXPECT_THAT(names, ElementsAre("Anna Weber", "Anna Weber", "Line 1", "Line 1", "Müller & Söhne",
                                 "Say \"hi\""));
}

TEST_F(PgJournalDay, StatisticsCountByHourAndDayWithWaitsAndBusiestExtensions) {
  ExpectOfficeDayStatistics(*store);
  ExpectStatisticsFollowTheFilter(*store);
}

// other is a second store on the same database, so a prune by either counts as the day's prune for
// both.
TEST_F(PgJournalStoreTest, PruningRunsOnceADayForEveryDeskOnTheJournal) {
  auto other = OpenStore();
  Write(BatchOf({AnsweredCall(1, kDayStart - 400 * kDay), AnsweredCall(2, kDayStart - 300 * kDay),
                 AnsweredCall(3, kDayStart)}));
  int64_t deleted = -1;
  // With 365 days kept, only the call 400 days back is older than the cut; the one 300 days back
  // stays.
  ASSERT_TRUE(store->PruneIfDue(kDayStart, 365, &deleted).IsOk());
  EXPECT_EQ(deleted, 1);
  Write(BatchOf({AnsweredCall(4, kDayStart - 500 * kDay)}));
  // 23 hours after the last prune is still within the day, so nothing is deleted, even with the
  // shorter retention of 100 days.
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 23 * kHour, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 0);
  // 24 hours later a prune is due again; with 100 days kept, the calls 300 and 500 days back go.
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 24 * kHour, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 2);
  Write(BatchOf({AnsweredCall(5, kDayStart - 500 * kDay)}));
  // A time 10 days before the last prune still counts as due, so a clock set back does not stop
  // pruning.
  ASSERT_TRUE(store->PruneIfDue(kDayStart - 10 * kDay, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 1);
  ASSERT_TRUE(store->PruneIfDue(kDayStart + 10 * kDay, 0, &deleted).IsOk());
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(AllCalls(*store).size(), 1u);

  JournalBatch batch;
  // Writes 4500 missed calls from 2 days back, one millisecond apart, each with a missed row;
  // PruneBefore must remove every one of them and their missed rows.
  for (uint32_t i = 0; i < 4500; ++i) {
    batch.calls.push_back(MissedCall(100 + i, kDayStart - 2 * kDay + i));
  }
  Write(batch);
  ASSERT_TRUE(store->PruneBefore(kDayStart, &deleted).IsOk());
  EXPECT_EQ(deleted, 4500);
  // The DO block raises an error when any missed row is left, so an empty error text from Run
  // means none are.
  EXPECT_EQ(server->Run("DO $$ BEGIN IF (SELECT count(*) FROM linnet.missed_calls) <> 0 THEN"
                        " RAISE 'missed rows left'; END IF; END $$",
                        database),
            "");
}

}  // namespace
}  // namespace linnet
