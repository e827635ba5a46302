/*
 * Runs the journal store's tests against the SQLite store, each on a new journal file from
 * TempJournal. Many checks are the shared helpers the PostgreSQL tests also run, so the two stores
 * must agree. Tests that need two programs on one journal open a second store on the same file;
 * tests that need isolated starting points use another TempJournal. JournalFixtureDay writes the
 * office day and maps each call's first id to its row id for tests that delete by id. The file
 * tests at the end check the modes given to a new journal, its folders and its write-ahead log,
 * and how Open refuses a missing file, a foreign file or a folder.
 */
#include "journal/sqlite_journal_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>

#include "journal/journal_fixture.h"
#include "journal/journal_store_checks.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using ::testing::ElementsAre;

class SqliteJournalStoreTest : public ::testing::Test {
 protected:
  // journal is declared before store, so the store is destroyed first while its file still exists.
  void SetUp() override { store = journal.Open(); }

  JournalWriteCounts Write(const JournalBatch& batch) {
    JournalWriteCounts counts;
    JournalStatus status = store->Write(batch, &counts);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return counts;
  }

  TempJournal journal;
  std::unique_ptr<SqliteJournalStore> store;
};

TEST_F(SqliteJournalStoreTest, ACallComesBackWithEveryFieldAndItsTextsInUtf8) {
  // 17 fits any integer column; the PostgreSQL test uses a key above the signed 32-bit range.
  ExpectEveryFieldComesBack(*store, 17);
}

TEST_F(SqliteJournalStoreTest, AGivenLocalStartTextIsKept) {
  JournalCall call = AnsweredCall(1, kDayStart);
  // A local start text given by the caller is stored as written, offset included.
  call.startLocal = "2026-12-12T04:00:00-05:00";
  Write(BatchOf({call}));
  EXPECT_EQ(AllCalls(*store)[0].startLocal, "2026-12-12T04:00:00-05:00");
}

TEST_F(SqliteJournalStoreTest, ACallRecordedTwiceIsOneRow) {
  const JournalCall first = AnsweredCall(40, kDayStart);
  Write(BatchOf({first}));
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own journal holding only the first call, so no case sees a row that
    // another case added.
    TempJournal other;
    auto otherStore = other.Open();
    ASSERT_TRUE(otherStore->Write(BatchOf({first})).IsOk());
    JournalCall again = AnsweredCall(c.idFirst, kDayStart + c.startShift);
    again.systemAddress = c.address;
    again.number = "different";
    JournalWriteCounts counts;
    ASSERT_TRUE(otherStore->Write(BatchOf({again}), &counts).IsOk());
    EXPECT_EQ(counts.callsAdded, c.sameCall ? 0 : 1);
    EXPECT_EQ(counts.callsAlreadyThere, c.sameCall ? 1 : 0);
    std::vector<JournalEntry> rows = AllCalls(*otherStore);
    // A duplicate leaves one row, and a different call adds a second.
    EXPECT_EQ(rows.size(), c.sameCall ? 1u : 2u);
    // The first recording stands.
    EXPECT_EQ(rows.back().number, "0301234567");
  }
  // Within one batch too.
  JournalWriteCounts counts =
      Write(BatchOf({AnsweredCall(50, kDayStart), AnsweredCall(50, kDayStart + 2000)}));
  EXPECT_EQ(counts.callsAdded, 1);
  EXPECT_EQ(counts.callsAlreadyThere, 1);
}

TEST_F(SqliteJournalStoreTest, ARecordingThatBringsAMissedRowTheFirstLackedAddsOnlyThatRow) {
  ExpectAMissedRowTheFirstRecordingLackedIsAdded(*store);
}

TEST_F(SqliteJournalStoreTest, HandledMarksByRefKeepTheFirstWhoAndWhen) {
  ExpectHandledMarksByRefKeepTheFirstWhoAndWhen(*store);
}

TEST_F(SqliteJournalStoreTest, HandledMarksByCallCoverEveryMissedRowOfTheCall) {
  JournalCall both = MissedCall(1, kDayStart);
  // Call 1 gets a second missed row, so marking it changes two rows.
  both.missed.push_back({JournalDirection::InOut, "Sales \xBB Reception", "Stores", "x", 25000});
  Write(BatchOf({both, MissedCall(2, kDayStart + kMinute), AnsweredCall(3, kDayStart)}));
  std::vector<JournalEntry> rows = AllCalls(*store);
  std::vector<int64_t> ids;
  for (const JournalEntry& row : rows) {
    // Collects the ids of calls 1 and 3, leaving call 2 unmarked.
    if (row.idFirst != 2) ids.push_back(row.id);
  }
  int64_t changed = 0;
  ASSERT_TRUE(store->SetHandled(ids, {true, kDayStart + kHour, "anna"}, &changed).IsOk());
  EXPECT_EQ(changed, 2);  // both rows of call 1; call 3 was never missed
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].idFirst, 2u);

  // Clearing the mark also touches both rows of call 1, after which all three missed rows are
  // unhandled again.
  ASSERT_TRUE(store->SetHandled(ids, {false, 0, ""}, &changed).IsOk());
  EXPECT_EQ(changed, 2);
  ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
  EXPECT_EQ(missed.size(), 3u);
}

TEST_F(SqliteJournalStoreTest, UnhandledMissedCallsComeSinceADayInTheOrderTheyEnded) {
  JournalCall longWait = MissedCall(1, kDayStart);
  longWait.endUtcMs = kDayStart + 5 * kMinute;
  JournalCall shortWait = MissedCall(2, kDayStart + kMinute);
  shortWait.endUtcMs = kDayStart + 2 * kMinute;
  // Call 3 started 8 days back, outside the 7 days asked for, and call 4 was answered, so only
  // calls 1 and 2 are listed.
  Write(BatchOf(
      {longWait, shortWait, MissedCall(3, kDayStart - 8 * kDay), AnsweredCall(4, kDayStart)}));
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(kDayStart - 7 * kDay, missed).IsOk());
  ASSERT_EQ(missed.size(), 2u);
  // Call 2 ended at +2 minutes, before call 1 at +5, so it comes first even though it started
  // later.
  EXPECT_EQ(missed[0].idFirst, 2u);
  EXPECT_EQ(missed[1].idFirst, 1u);
  EXPECT_EQ(missed[1].startUtcMs, kDayStart);
  EXPECT_EQ(missed[1].callKey, "1.2.1");
  EXPECT_EQ(missed[1].systemName, "Front Desk");
  // Its ref names it for a handled mark.
  JournalBatch mark;
  // A mark in a batch names missed rows by their ref; marksApplied counts the one row it found.
  mark.marks.push_back({{missed[1].Ref()}, {true, kDayStart, "anna"}});
  EXPECT_EQ(Write(mark).marksApplied, 1);
}

// A small day at the office for the filter, sort and statistics tests.
class JournalFixtureDay : public SqliteJournalStoreTest {
 protected:
  void SetUp() override {
    SqliteJournalStoreTest::SetUp();
    WriteOfficeDay(*store);
    // Maps each call's first id to its row id, for the tests that delete by id.
    for (const JournalEntry& entry : AllCalls(*store)) ids[entry.idFirst] = entry.id;
  }

  std::vector<uint32_t> Matching(const JournalFilter& filter) {
    return MatchingCalls(*store, filter);
  }

  std::map<uint32_t, int64_t> ids;
};

TEST_F(JournalFixtureDay, KindFiltersPickTheirCalls) {
  for (const KindCase& c : OfficeDayKinds()) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    JournalFilter filter;
    filter.kind = c.kind;
    EXPECT_EQ(Matching(filter), c.expected);
  }
}

TEST_F(JournalFixtureDay, SearchFindsAFragmentOfNumberNameOrExtensionInAnyCase) {
  for (const SearchCase& c : OfficeDaySearches()) {
    SCOPED_TRACE(c.search);
    JournalFilter filter;
    filter.search = c.search;
    EXPECT_EQ(Matching(filter), c.expected);
  }
}

TEST_F(JournalFixtureDay, DateRangeAndKindAndSearchCombine) {
  ExpectRangesAndKindsAndSearchesCombine(*store);
}

TEST_F(JournalFixtureDay, EveryColumnSortsBothWaysAndPagesJoinWithoutGapsOrOverlaps) {
  ExpectEveryColumnPagesInItsOrder(*store);
}

TEST_F(JournalFixtureDay, TextsSortByTheirCharacters) {
  JournalPageQuery query;
  query.sort = JournalColumn::OtherParty;
  query.descending = false;
  std::vector<JournalEntry> rows;
  ASSERT_TRUE(store->Query(query, rows).IsOk());
  std::vector<std::string> names;
  for (const JournalEntry& row : rows) names.push_back(row.otherParty);
  EXPECT_THAT(names, ElementsAre("Anna Weber", "Anna Weber", "Line 1", "Line 1", "Müller & Söhne",
                                 "Say \"hi\""));
}

TEST_F(JournalFixtureDay, StatisticsCountByHourAndDayWithWaitsAndBusiestExtensions) {
  ExpectOfficeDayStatistics(*store);
}

TEST_F(JournalFixtureDay, StatisticsFollowTheFilter) { ExpectStatisticsFollowTheFilter(*store); }

TEST_F(JournalFixtureDay, DeleteRemovesCallsTheirMissedRowsAndTheirSearchText) {
  // 123456 names no call and is ignored, so two calls are deleted.
  const int64_t ids3and6[] = {ids[3], ids[6], 123456};
  int64_t deleted = 0;
  ASSERT_TRUE(store->Delete(ids3and6, &deleted).IsOk());
  EXPECT_EQ(deleted, 2);
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
  // With calls 3 and 6 gone, no unhandled missed row is left, so their missed rows went with them.
  EXPECT_TRUE(missed.empty());
  JournalFilter filter;
  filter.search = "Söhne";
  // A name found only on a deleted call no longer matches, so its search text was removed as well.
  EXPECT_TRUE(Matching(filter).empty());
  EXPECT_EQ(Matching({}), (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST_F(JournalFixtureDay, PruningRemovesOnlyOlderCalls) {
  int64_t deleted = 0;
  ASSERT_TRUE(store->PruneBefore(kDayStart + kHour, &deleted).IsOk());
  EXPECT_EQ(deleted, 3);  // 6 (the day before), 1 and 2
  EXPECT_EQ(Matching({}), (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(SqliteJournalStoreTest, PruningRunsOnceADayForEveryProgramOnTheJournal) {
  auto other = journal.Open();
  Write(BatchOf({AnsweredCall(1, kDayStart - 400 * kDay), AnsweredCall(2, kDayStart - 300 * kDay),
                 AnsweredCall(3, kDayStart)}));
  int64_t deleted = -1;
  // With 365 days kept, only the call 400 days back is older than the cut.
  ASSERT_TRUE(store->PruneIfDue(kDayStart, 365, &deleted).IsOk());
  EXPECT_EQ(deleted, 1);
  // Within the day nobody prunes again, even with a shorter retention ...
  Write(BatchOf({AnsweredCall(4, kDayStart - 500 * kDay)}));
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 23 * kHour, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 0);
  // ... but a day later the other program does.
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 24 * kHour, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 2);
  // A clock set back does not stop pruning.
  Write(BatchOf({AnsweredCall(5, kDayStart - 500 * kDay)}));
  ASSERT_TRUE(store->PruneIfDue(kDayStart - 10 * kDay, 100, &deleted).IsOk());
  EXPECT_EQ(deleted, 1);
  // Retention 0 keeps everything.
  Write(BatchOf({AnsweredCall(6, kDayStart - 500 * kDay)}));
  ASSERT_TRUE(store->PruneIfDue(kDayStart + 10 * kDay, 0, &deleted).IsOk());
  EXPECT_EQ(deleted, 0);
  // Calls 3 and 6 remain, since retention 0 left call 6, 500 days back, in place.
  EXPECT_EQ(AllCalls(*store).size(), 2u);
}

TEST_F(SqliteJournalStoreTest, ABigPruneGoesInChunksAndRemovesEverything) {
  JournalBatch batch;
  // 4500 missed calls from 2 days back, one millisecond apart, each with a missed row, and all
  // before kDayStart.
  for (uint32_t i = 0; i < 4500; ++i)
    batch.calls.push_back(MissedCall(i, kDayStart - 2 * kDay + i));
  Write(batch);
  int64_t deleted = 0;
  ASSERT_TRUE(store->PruneBefore(kDayStart, &deleted).IsOk());
  EXPECT_EQ(deleted, 4500);
  int64_t count = -1;
  ASSERT_TRUE(store->Count({}, count).IsOk());
  EXPECT_EQ(count, 0);
  sqlite3_stmt* statement = nullptr;
  // Handle gives the raw SQLite connection, so the missed rows can be counted directly; a count of
  // zero shows the prune removed them with their calls.
  ASSERT_EQ(sqlite3_prepare_v2(store->Handle(), "SELECT count(*) FROM missed_calls", -1, &statement,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  sqlite3_finalize(statement);
}

// Past 10,000 matches a page is found another way (the sort column's index,
// probing the matches); it must give the same rows in the same order.
TEST_F(SqliteJournalStoreTest, AFragmentWithManyMatchesPagesLikeARareOne) {
  JournalBatch batch;
  for (uint32_t i = 0; i < 10300; ++i) {
    // 7919 and 10300 share no factor, so (i × 7919) mod 10300 gives each call its own minute
    // offset; for example, i = 1 gives 7919 and i = 2 gives 5538. The starts are therefore
    // distinct and out of key order.
    JournalCall call = AnsweredCall(i, kDayStart + (i * 7919) % 10300 * kMinute);
    // Every 50th call gets a number without 5550, and the rest contain it, so 10300 − 206 = 10094
    // calls match, past 10,000. The i mod 97 suffix repeats numbers, so ties in the number sort
    // must come out the same both ways.
    call.number = i % 50 == 0 ? "0891234" : "03055501" + std::to_string(i % 97);
    batch.calls.push_back(call);
  }
  Write(batch);
  std::vector<JournalEntry> matching;
  for (const JournalEntry& entry : AllCalls(*store)) {
    if (entry.number.find("5550") != std::string::npos) matching.push_back(entry);
  }
  ASSERT_GT(matching.size(), 10000u);
  for (JournalColumn column : {JournalColumn::Start, JournalColumn::Number}) {
    for (bool descending : {true, false}) {
      // IdsInOrder works out the expected order from the rows in memory; two pages of 30 must
      // match its first 60 ids.
      const std::vector<int64_t> expected = IdsInOrder(matching, column, descending);
      JournalPageQuery query;
      query.filter.search = "5550";
      query.sort = column;
      query.descending = descending;
      query.limit = 30;
      std::vector<int64_t> paged;
      std::vector<JournalEntry> rows;
      for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(store->Query(query, rows).IsOk());
        for (const JournalEntry& row : rows) paged.push_back(row.id);
        // Each next page starts after the last row of the one before, by its value in the sort
        // column.
        query.after = JournalCursorAfter(rows.back(), column);
      }
      std::vector<int64_t> expectedIds;
      for (size_t i = 0; i < 60; ++i) expectedIds.push_back(expected[i]);
      EXPECT_EQ(paged, expectedIds);
    }
  }
  int64_t count = 0;
  JournalFilter filter;
  filter.search = "5550";
  ASSERT_TRUE(store->Count(filter, count).IsOk());
  EXPECT_EQ(count, static_cast<int64_t>(matching.size()));
  filter.kind = JournalKind::Incoming;  // counted through the calls, not the text index alone
  ASSERT_TRUE(store->Count(filter, count).IsOk());
  EXPECT_EQ(count, static_cast<int64_t>(matching.size()));
}

// The file and its folder.

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Keeps only the permission bits, 07777, and drops the file-type bits, so the result compares
  // directly with 0600.
  return info.st_mode & 07777;
}

TEST(SqliteJournalFileTest, ANewJournalIsPrivateToItsUserInPrivateFolders) {
  TempDirectory temp;
  // Both folders below the temporary one are missing, so Open creates them.
  const std::filesystem::path path = temp.Path() / "data" / "linnet" / "journal.sqlite3";
  JournalStatus status;
  auto store = SqliteJournalStore::Open(path.string(), {}, status);
  ASSERT_TRUE(status.IsOk()) << status.message;
  // The file gets 0600 and both folders Open made get 0700, so only the owner can read them.
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(path.parent_path().parent_path()), 0700u);
  ASSERT_TRUE(store->Write(BatchOf({AnsweredCall(1, kDayStart)})).IsOk());
  // The write-ahead log is private too.
  EXPECT_EQ(ModeOf(path.string() + "-wal"), 0600u);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(store->Handle(), "PRAGMA journal_mode", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // The store has switched the journal to WAL mode, which is why the -wal file exists beside it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
}

TEST(SqliteJournalFileTest, AnExistingFileKeepsItsMode) {
  TempDirectory temp;
  const std::filesystem::path path = temp.Path() / "shared.sqlite3";
  // A file that already has owner read-write and group read keeps that mode; 0600 is given only to
  // a journal that Open creates.
  std::ofstream(path).close();
  ::chmod(path.c_str(), 0640);
  JournalStatus status;
  auto store = SqliteJournalStore::Open(path.string(), {}, status);
  ASSERT_TRUE(status.IsOk()) << status.message;
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(SqliteJournalFileTest, ReadingOnlyDoesNotCreateAJournal) {
  TempDirectory temp;
  const std::string path = (temp.Path() / "journal.sqlite3").string();
  SqliteJournalOptions options;
  options.createIfMissing = false;
  JournalStatus status;
  // With createIfMissing false, a missing file gives a null store with NotFound, and no file is
  // left behind.
  EXPECT_EQ(SqliteJournalStore::Open(path, options, status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotFound);
  EXPECT_EQ(status.message, "There is no call journal at " + path + ".");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqliteJournalFileTest, AnotherFileIsRefusedAndLeftAsItWas) {
  TempDirectory temp;
  // Not a database at all.
  const std::filesystem::path text = temp.WriteFile("notes.txt", std::string(5000, 'x'));
  JournalStatus status;
  EXPECT_EQ(SqliteJournalStore::Open(text.string(), {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotAJournal);
  EXPECT_EQ(status.message, text.string() + " is not a Linnet call journal.");
  // The refused file is left byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(text), std::string(5000, 'x'));

  // Another program's database.
  const std::string other = (temp.Path() / "other.sqlite3").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  // A valid SQLite database without the journal's tables is refused too, and its bytes stay
  // unchanged.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE things (x); INSERT INTO things VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string before = ReadFileBytes(other);
  EXPECT_EQ(SqliteJournalStore::Open(other, {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotAJournal);
  EXPECT_EQ(ReadFileBytes(other), before);
}

TEST(SqliteJournalFileTest, AFolderWhereTheFileShouldBeIsReported) {
  TempDirectory temp;
  const std::filesystem::path path = temp.Path() / "journal.sqlite3";
  // A folder at the file's path makes the create fail, and the message ends with the system's
  // reason.
  std::filesystem::create_directory(path);
  JournalStatus status;
  EXPECT_EQ(SqliteJournalStore::Open(path.string(), {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::CannotOpen);
  EXPECT_EQ(status.message,
            "Cannot create the call journal " + path.string() + ": Is a directory.");
}

}  // namespace
}  // namespace linnet
