#include "journal/pg_journal_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "journal/journal_fixture.h"
#include "journal/pg_test_server.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using ::testing::ElementsAre;

// A fresh database of the tests' server for each test, and a store on it.
class PgJournalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LINNET_REQUIRE_PG_SERVER(server);
    conninfo = server->NewDatabase();
    ASSERT_FALSE(conninfo.empty());
    store = OpenStore();
    ASSERT_NE(store, nullptr);
  }

  std::unique_ptr<PgJournalStore> OpenStore(const PgJournalOptions& options = {}) {
    JournalStatus status;
    auto opened = PgJournalStore::Open(conninfo, options, status);
    EXPECT_TRUE(status.ok()) << status.message;
    return opened;
  }

  JournalWriteCounts Write(const JournalBatch& batch) {
    JournalWriteCounts counts;
    JournalStatus status = store->Write(batch, &counts);
    EXPECT_TRUE(status.ok()) << status.message;
    return counts;
  }

  PgTestServer* server = nullptr;
  std::string conninfo;
  std::unique_ptr<PgJournalStore> store;
};

TEST_F(PgJournalStoreTest, ACallComesBackWithEveryFieldAndItsTextsInUtf8) {
  JournalCall call = MissedCall(4000000000u, kDayStart);
  call.idSecond = 3;
  call.direction = JournalDirection::InOut;
  call.systemName = "B\xFCro Nord";
  call.extension = "Sales \xBB Reception";
  call.otherParty = "M\xFCller \x80 GmbH";
  call.firstState = 1;
  call.lastState = 20;
  call.ringMs = 25500;
  call.endReason = JournalEndReason::Swept;
  call.missed = {{JournalDirection::In, "Stores [Sales]", "0301234567", "M\xFCller", 25500},
                 {JournalDirection::InOut, call.extension, "Stores", "Reception", 25500}};
  JournalWriteCounts counts = Write(BatchOf({call}));
  EXPECT_EQ(counts.callsAdded, 1);
  EXPECT_EQ(counts.missedAdded, 2);

  std::vector<JournalEntry> rows = AllCalls(*store);
  ASSERT_EQ(rows.size(), 1u);
  const JournalEntry& entry = rows[0];
  EXPECT_GT(entry.id, 0);
  EXPECT_EQ(entry.systemName, "Büro Nord");
  EXPECT_EQ(entry.systemAddress, "127.0.0.1");
  EXPECT_EQ(entry.callKey, "4000000000.3.1");
  EXPECT_EQ(entry.idFirst, 4000000000u);
  EXPECT_EQ(entry.idSecond, 3u);
  EXPECT_TRUE(entry.idFlag);
  EXPECT_EQ(entry.direction, JournalDirection::InOut);
  EXPECT_EQ(entry.extension, "Sales » Reception");
  EXPECT_EQ(entry.number, "0301234567");
  EXPECT_EQ(entry.otherParty, "Müller € GmbH");
  EXPECT_EQ(entry.firstState, 1u);
  EXPECT_EQ(entry.lastState, 20u);
  EXPECT_EQ(entry.startUtcMs, kDayStart);
  EXPECT_EQ(entry.startLocal, "2026-12-12T10:00:00+01:00");
  EXPECT_FALSE(entry.answered);
  EXPECT_EQ(entry.ringMs, 25500u);
  EXPECT_EQ(entry.talkMs, 0u);
  EXPECT_EQ(entry.endUtcMs, kDayStart + 25000);
  EXPECT_EQ(entry.endReason, JournalEndReason::Swept);
  EXPECT_EQ(entry.missedCount, 2);
  EXPECT_EQ(entry.unhandledCount, 2);
  EXPECT_EQ(entry.handledUtcMs, 0);

  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(0, missed).ok());
  ASSERT_EQ(missed.size(), 2u);
  EXPECT_EQ(missed[0].direction, JournalDirection::In);
  EXPECT_EQ(missed[0].extension, "Stores [Sales]");
  EXPECT_EQ(missed[0].otherParty, "Müller");
  EXPECT_EQ(missed[0].waitMs, 25500u);
  EXPECT_EQ(missed[0].callId, entry.id);
  EXPECT_EQ(missed[0].idFirst, 4000000000u);
  EXPECT_EQ(missed[1].direction, JournalDirection::InOut);
  EXPECT_EQ(missed[1].number, "Stores");
}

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
  int64_t rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalCall again = AnsweredCall(c.idFirst, kDayStart + c.startShift);
    again.systemAddress = c.address;
    again.number = "different";
    JournalWriteCounts counts = Write(BatchOf({again}));
    EXPECT_EQ(counts.callsAdded, c.sameCall ? 0 : 1);
    EXPECT_EQ(counts.callsAlreadyThere, c.sameCall ? 1 : 0);
    rows += c.sameCall ? 0 : 1;
    int64_t count = 0;
    ASSERT_TRUE(store->Count({}, count).ok());
    EXPECT_EQ(count, rows);
    // Each different call goes again, so that the next case meets only the first.
    if (!c.sameCall) {
      std::vector<JournalEntry> all = AllCalls(*store);
      auto other = std::find_if(all.begin(), all.end(),
                                [](const JournalEntry& e) { return e.number == "different"; });
      ASSERT_NE(other, all.end());
      const int64_t id = other->id;
      ASSERT_TRUE(store->Delete(std::span(&id, 1)).ok());
      --rows;
    }
  }
  // The first recording stands.
  EXPECT_EQ(AllCalls(*store)[0].number, "0301234567");
  // Within one batch too.
  JournalWriteCounts counts =
      Write(BatchOf({AnsweredCall(50, kDayStart), AnsweredCall(50, kDayStart + 2000)}));
  EXPECT_EQ(counts.callsAdded, 1);
  EXPECT_EQ(counts.callsAlreadyThere, 1);
}

TEST_F(PgJournalStoreTest, ASecondRowWithinTheToleranceIsRefusedByTheDatabaseItself) {
  Write(BatchOf({AnsweredCall(1, kDayStart)}));
  // Another program that writes straight into the table, without our lock.
  const std::string error = server->Run(
      "INSERT INTO linnet.calls (system_name, system_address, call_key, id_first, id_second,"
      " id_flag, direction, extension, number, other_party, search_text, first_state,"
      " last_state, start_utc_ms, start_local, answered, ring_ms, talk_ms, end_utc_ms,"
      " end_reason) VALUES ('x', '127.0.0.1', '1.2.1', 1, 2, 1, 1, '', '', '', '', 0, 0, " +
          std::to_string(kDayStart + 10000) + ", '', 0, 0, 0, 0, 0)",
      conninfo.substr(conninfo.rfind('=') + 1));
  EXPECT_NE(error.find("calls_recorded_once"), std::string::npos) << error;
}

TEST_F(PgJournalStoreTest, ARecordingThatBringsAMissedRowTheFirstLackedAddsOnlyThatRow) {
  JournalCall call = MissedCall(7, kDayStart);
  Write(BatchOf({call}));
  JournalCall again = call;
  again.startUtcMs += 1000;
  again.missed.push_back({JournalDirection::InOut, "Sales \xBB Reception", "Stores", "x", 25000});
  JournalWriteCounts counts = Write(BatchOf({again}));
  EXPECT_EQ(counts.callsAdded, 0);
  EXPECT_EQ(counts.missedAdded, 1);
  EXPECT_EQ(Write(BatchOf({again})).missedAdded, 0);
  std::vector<JournalEntry> rows = AllCalls(*store);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].missedCount, 2);
  EXPECT_EQ(rows[0].unhandledCount, 2);
}

TEST_F(PgJournalStoreTest, HandledMarksByRefKeepTheFirstWhoAndWhen) {
  const JournalCall call = MissedCall(9, kDayStart);
  Write(BatchOf({call}));
  JournalBatch marks;
  JournalMissedRef ref = RefOf(call);
  ref.startUtcMs += 3000;  // another desk saw the call begin a little later
  marks.marks.push_back({{ref}, {true, kDayStart + kHour, "anna"}});
  marks.marks.push_back({{ref}, {true, kDayStart + 2 * kHour, "bernd"}});
  JournalMissedRef unknown = RefOf(call);
  unknown.idFirst = 99;
  marks.marks.push_back(
      {{unknown, RefOf(call, JournalDirection::InOut)}, {true, kDayStart, "carla"}});
  JournalWriteCounts counts = Write(marks);
  EXPECT_EQ(counts.marksApplied, 1);
  EXPECT_EQ(counts.marksUnknown, 2);
  JournalEntry entry = AllCalls(*store)[0];
  EXPECT_EQ(entry.unhandledCount, 0);
  EXPECT_EQ(entry.handledUtcMs, kDayStart + kHour);
  EXPECT_EQ(entry.handledBy, "anna");
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(0, missed).ok());
  EXPECT_TRUE(missed.empty());

  JournalBatch undo;
  undo.marks.push_back({{RefOf(call)}, {false, kDayStart + 3 * kHour, "dora"}});
  EXPECT_EQ(Write(undo).marksApplied, 1);
  entry = AllCalls(*store)[0];
  EXPECT_EQ(entry.unhandledCount, 1);
  EXPECT_EQ(entry.handledUtcMs, 0);
  EXPECT_EQ(entry.handledBy, "");
}

TEST_F(PgJournalStoreTest, MarksByCallDeleteAndTheStartUpListWorkByIds) {
  JournalCall both = MissedCall(1, kDayStart);
  both.endUtcMs = kDayStart + 5 * kMinute;
  both.missed.push_back({JournalDirection::InOut, "Sales \xBB Reception", "Stores", "x", 25000});
  JournalCall second = MissedCall(2, kDayStart + kMinute);
  second.endUtcMs = kDayStart + 2 * kMinute;
  Write(BatchOf({both, second, MissedCall(3, kDayStart - 8 * kDay), AnsweredCall(4, kDayStart)}));
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store->UnhandledMissed(kDayStart - 7 * kDay, missed).ok());
  // In the order their calls ended.
  ASSERT_EQ(missed.size(), 3u);
  EXPECT_EQ(missed[0].idFirst, 2u);
  EXPECT_EQ(missed[1].idFirst, 1u);
  EXPECT_EQ(missed[1].direction, JournalDirection::In);
  EXPECT_EQ(missed[2].direction, JournalDirection::InOut);
  EXPECT_EQ(missed[1].callKey, "1.2.1");

  std::map<uint32_t, int64_t> ids;
  for (const JournalEntry& entry : AllCalls(*store)) ids[entry.idFirst] = entry.id;
  const int64_t marked[] = {ids[1], ids[4]};
  int64_t changed = 0;
  ASSERT_TRUE(store->SetHandled(marked, {true, kDayStart + kHour, "anna"}, &changed).ok());
  EXPECT_EQ(changed, 2);  // both rows of call 1; call 4 was never missed
  ASSERT_TRUE(store->SetHandled(marked, {true, kDayStart + kHour, "anna"}, &changed).ok());
  EXPECT_EQ(changed, 0);
  ASSERT_TRUE(store->SetHandled(marked, {false, 0, ""}, &changed).ok());
  EXPECT_EQ(changed, 2);

  const int64_t removed[] = {ids[1], ids[3], 123456};
  int64_t deleted = 0;
  ASSERT_TRUE(store->Delete(removed, &deleted).ok());
  EXPECT_EQ(deleted, 2);
  ASSERT_TRUE(store->UnhandledMissed(0, missed).ok());
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].idFirst, 2u);
}

// The same small day at the office as the file journal's tests.
class PgJournalDay : public PgJournalStoreTest {
 protected:
  void SetUp() override {
    PgJournalStoreTest::SetUp();
    if (store == nullptr) return;
    JournalCall a = AnsweredCall(1, kDayStart);
    JournalCall b = OutgoingCall(2, kDayStart + 30 * kMinute);
    JournalCall c = MissedCall(3, kDayStart + kHour);
    c.otherParty = "M\xFCller & S\xF6hne";
    c.number = "01715550100";
    JournalCall d = MissedCall(4, kDayStart + kHour + kMinute);
    d.extension = "Stores [203]";
    d.number = "100%_off";
    d.otherParty = "Say \"hi\"";
    d.ringMs = 40000;
    d.missed[0].waitMs = 40000;
    JournalCall e = OutgoingCall(5, kDayStart + 2 * kDay);
    e.answered = false;
    e.talkMs = 0;
    e.number = "0301234999";
    JournalCall f = AnsweredCall(6, kDayStart - kDay);
    f.endReason = JournalEndReason::Swept;
    f.extension = "Sales [202]";
    f.ringMs = 2000;
    Write(BatchOf({a, b, c, d, e, f}));
    JournalBatch mark;
    mark.marks.push_back({{RefOf(d)}, {true, kDayStart + 2 * kHour, "anna"}});
    Write(mark);
  }

  std::vector<uint32_t> Matching(const JournalFilter& filter) {
    JournalPageQuery query;
    query.filter = filter;
    std::vector<JournalEntry> rows;
    JournalStatus status = store->Query(query, rows);
    EXPECT_TRUE(status.ok()) << status.message;
    std::vector<uint32_t> found;
    for (const JournalEntry& row : rows) found.push_back(row.idFirst);
    int64_t count = -1;
    EXPECT_TRUE(store->Count(filter, count).ok());
    EXPECT_EQ(count, static_cast<int64_t>(found.size()));
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(PgJournalDay, KindsSearchesAndRangesPickTheSameCallsAsInAFile) {
  struct Case {
    JournalKind kind;
    std::vector<uint32_t> expected;
  };
  const Case kinds[] = {
      {JournalKind::All, {1, 2, 3, 4, 5, 6}}, {JournalKind::Incoming, {1, 3, 4, 6}},
      {JournalKind::Outgoing, {2, 5}},        {JournalKind::Missed, {3, 4}},
      {JournalKind::Unanswered, {3, 4, 5}},   {JournalKind::Handled, {4}},
      {JournalKind::NotHandled, {3}},
  };
  for (const Case& c : kinds) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    JournalFilter filter;
    filter.kind = c.kind;
    EXPECT_EQ(Matching(filter), c.expected);
  }
  struct Search {
    const char* search;
    std::vector<uint32_t> expected;
  };
  const Search searches[] = {
      {"555", {3}},
      {"0301234", {1, 5, 6}},
      {"müller", {3}},
      {"MÜLLER & S", {3}},
      {"stores", {4}},
      {"[20", {1, 2, 3, 4, 5, 6}},
      {"Say \"hi", {4}},
      {"0%_", {4}},
      {"%_", {4}},
      {"17", {3}},
      {"ü", {3}},
      {"  555  ", {3}},
      {"nobody", {}},
      {"\\", {}},
      {"0301234567\nreception", {}},
  };
  for (const Search& c : searches) {
    SCOPED_TRACE(c.search);
    JournalFilter filter;
    filter.search = c.search;
    EXPECT_EQ(Matching(filter), c.expected);
  }
  JournalFilter day;
  day.fromUtcMs = kDayStart - kHour;
  day.untilUtcMs = kDayStart - kHour + kDay;
  EXPECT_EQ(Matching(day), (std::vector<uint32_t>{1, 2, 3, 4}));
  day.kind = JournalKind::Missed;
  day.search = "Stores";
  EXPECT_EQ(Matching(day), (std::vector<uint32_t>{4}));
  day.kind = JournalKind::All;
  day.search = "";
  day.fromUtcMs = kDayStart;
  day.untilUtcMs = kDayStart + kHour + kMinute;
  EXPECT_EQ(Matching(day), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(PgJournalDay, EveryColumnSortsBothWaysAndPagesJoinWithoutGapsOrOverlaps) {
  const std::vector<JournalEntry> all = AllCalls(*store);
  const JournalColumn columns[] = {
      JournalColumn::Start,  JournalColumn::End,        JournalColumn::Extension,
      JournalColumn::Number, JournalColumn::OtherParty, JournalColumn::Direction,
      JournalColumn::State,  JournalColumn::Answered,   JournalColumn::Ring,
      JournalColumn::Talk,   JournalColumn::EndReason,  JournalColumn::Handled,
  };
  for (JournalColumn column : columns) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(column)) + (descending ? " desc" : " asc"));
      std::vector<JournalEntry> expected = all;
      std::sort(expected.begin(), expected.end(),
                [&](const JournalEntry& a, const JournalEntry& b) {
                  JournalCursor ka = JournalCursorAfter(a, column);
                  JournalCursor kb = JournalCursorAfter(b, column);
                  auto lhs = std::tie(ka.value, ka.id);
                  auto rhs = std::tie(kb.value, kb.id);
                  return descending ? rhs < lhs : lhs < rhs;
                });
      JournalPageQuery query;
      query.sort = column;
      query.descending = descending;
      query.limit = 4;
      std::vector<int64_t> paged;
      std::vector<JournalEntry> rows;
      for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(store->Query(query, rows).ok());
        for (const JournalEntry& row : rows) paged.push_back(row.id);
        if (rows.size() < 4u) break;
        query.after = JournalCursorAfter(rows.back(), column);
      }
      std::vector<int64_t> expectedIds;
      for (const JournalEntry& entry : expected) expectedIds.push_back(entry.id);
      EXPECT_EQ(paged, expectedIds);
    }
  }
  JournalPageQuery byName;
  byName.sort = JournalColumn::OtherParty;
  byName.descending = false;
  std::vector<JournalEntry> rows;
  ASSERT_TRUE(store->Query(byName, rows).ok());
  std::vector<std::string> names;
  for (const JournalEntry& row : rows) names.push_back(row.otherParty);
  EXPECT_THAT(names, ElementsAre("Anna Weber", "Anna Weber", "Line 1", "Line 1", "Müller & Söhne",
                                 "Say \"hi\""));
}

TEST_F(PgJournalDay, StatisticsCountByHourAndDayWithWaitsAndBusiestExtensions) {
  JournalStatistics statistics;
  ASSERT_TRUE(store->Statistics({}, statistics).ok());
  EXPECT_EQ(statistics.total.calls, 6);
  EXPECT_EQ(statistics.total.answered, 3);
  EXPECT_EQ(statistics.total.missed, 2);
  EXPECT_EQ(statistics.incoming, 4);
  EXPECT_EQ(statistics.outgoing, 2);
  EXPECT_EQ(statistics.averageWaitMs, 18000);
  EXPECT_EQ(statistics.longestWaitMs, 40000);
  EXPECT_EQ(statistics.perHour[10].calls, 4);
  EXPECT_EQ(statistics.perHour[10].answered, 3);
  EXPECT_EQ(statistics.perHour[11].calls, 2);
  EXPECT_EQ(statistics.perHour[11].missed, 2);
  EXPECT_EQ(statistics.perHour[9].calls, 0);
  ASSERT_EQ(statistics.perDay.size(), 4u);
  EXPECT_EQ(statistics.perDay[0].day, "2026-12-11");
  EXPECT_EQ(statistics.perDay[1].day, "2026-12-12");
  EXPECT_EQ(statistics.perDay[1].split.calls, 4);
  EXPECT_EQ(statistics.perDay[1].split.missed, 2);
  EXPECT_EQ(statistics.perDay[2].split.calls, 0);
  EXPECT_EQ(statistics.perDay[3].day, "2026-12-14");
  ASSERT_EQ(statistics.busiestExtensions.size(), 3u);
  EXPECT_EQ(statistics.busiestExtensions[0].extension, "Sales [202]");
  EXPECT_EQ(statistics.busiestExtensions[0].split.calls, 3);
  EXPECT_EQ(statistics.busiestExtensions[0].split.answered, 2);
  EXPECT_EQ(statistics.busiestExtensions[1].extension, "Reception [201]");
  EXPECT_EQ(statistics.busiestExtensions[1].split.missed, 1);
  EXPECT_EQ(statistics.busiestExtensions[2].extension, "Stores [203]");

  JournalFilter nobody;
  nobody.search = "nobody";
  ASSERT_TRUE(store->Statistics(nobody, statistics).ok());
  EXPECT_EQ(statistics.total.calls, 0);
  EXPECT_EQ(statistics.averageWaitMs, 0);
  EXPECT_TRUE(statistics.perDay.empty());
  EXPECT_TRUE(statistics.busiestExtensions.empty());
}

TEST_F(PgJournalStoreTest, PruningRunsOnceADayForEveryDeskOnTheJournal) {
  auto other = OpenStore();
  Write(BatchOf({AnsweredCall(1, kDayStart - 400 * kDay), AnsweredCall(2, kDayStart - 300 * kDay),
                 AnsweredCall(3, kDayStart)}));
  int64_t deleted = -1;
  ASSERT_TRUE(store->PruneIfDue(kDayStart, 365, &deleted).ok());
  EXPECT_EQ(deleted, 1);
  Write(BatchOf({AnsweredCall(4, kDayStart - 500 * kDay)}));
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 23 * kHour, 100, &deleted).ok());
  EXPECT_EQ(deleted, 0);
  ASSERT_TRUE(other->PruneIfDue(kDayStart + 24 * kHour, 100, &deleted).ok());
  EXPECT_EQ(deleted, 2);
  Write(BatchOf({AnsweredCall(5, kDayStart - 500 * kDay)}));
  ASSERT_TRUE(store->PruneIfDue(kDayStart - 10 * kDay, 100, &deleted).ok());
  EXPECT_EQ(deleted, 1);
  ASSERT_TRUE(store->PruneIfDue(kDayStart + 10 * kDay, 0, &deleted).ok());
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(AllCalls(*store).size(), 1u);

  JournalBatch batch;
  for (uint32_t i = 0; i < 4500; ++i) {
    batch.calls.push_back(MissedCall(100 + i, kDayStart - 2 * kDay + i));
  }
  Write(batch);
  ASSERT_TRUE(store->PruneBefore(kDayStart, &deleted).ok());
  EXPECT_EQ(deleted, 4500);
  EXPECT_EQ(server->Run("DO $$ BEGIN IF (SELECT count(*) FROM linnet.missed_calls) <> 0 THEN"
                        " RAISE 'missed rows left'; END IF; END $$",
                        conninfo.substr(conninfo.rfind('=') + 1)),
            "");
}

}  // namespace
}  // namespace linnet
