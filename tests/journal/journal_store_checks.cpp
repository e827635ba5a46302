/*
 * Holds the checks every JournalStore implementation runs against, each writing through Write and
 * reading back through AllCalls, Query, Count, UnhandledMissed or Statistics. The first three
 * checks each expect a store that holds only what they write. The office-day checks expect exactly
 * the six calls and one mark that WriteOfficeDay writes, so it must run first, on an empty store.
 * MatchingCalls is their common helper: it runs a filter through both Query and Count and requires
 * the two to agree. IdsInOrder recomputes the order a sorted page query should give, from
 * JournalCursorAfter, so that paging can be compared against it.
 */
#include "journal/journal_store_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "journal/journal_fixture.h"

namespace linnet::testing {

void ExpectEveryFieldComesBack(JournalStore& store, uint32_t idFirst) {
  // MissedCall gives the base fields; the lines below overwrite nearly all of them with texts
  // beyond ASCII, non-zero states and a second missed row, so a field stored in the wrong place
  // shows.
  JournalCall call = MissedCall(idFirst, kDayStart);
  call.idSecond = 3;
  call.direction = JournalDirection::InOut;
  call.systemName = "B\xFCro Nord";         // Büro Nord
  call.extension = "Sales \xBB Reception";  // Sales » Reception
  call.otherParty = "M\xFCller \x80 GmbH";  // Müller € GmbH
  call.firstState = 1;
  call.lastState = 20;
  call.ringMs = 25500;
  call.endReason = JournalEndReason::Swept;
  call.missed = {{JournalDirection::In, "Stores [Sales]", "0301234567", "M\xFCller", 25500},
                 {JournalDirection::InOut, call.extension, "Stores", "Reception", 25500}};
  JournalWriteCounts counts;
  // One call with two missed rows, so the counts must say one call and two missed rows added.
  JournalStatus status = store.Write(BatchOf({call}), &counts);
  ASSERT_TRUE(status.IsOk()) << status.message;
  EXPECT_EQ(counts.callsAdded, 1);
  EXPECT_EQ(counts.missedAdded, 2);

  std::vector<JournalEntry> rows = AllCalls(store);
  ASSERT_EQ(rows.size(), 1u);
  const JournalEntry& entry = rows[0];
  EXPECT_GT(entry.id, 0);
  EXPECT_EQ(entry.systemName, "Büro Nord");
  EXPECT_EQ(entry.systemAddress, "127.0.0.1");
  // The key joins idFirst, idSecond and the flag, which shows as 1 when true.
  EXPECT_EQ(entry.callKey, std::to_string(idFirst) + ".3.1");
  EXPECT_EQ(entry.idFirst, idFirst);
  EXPECT_EQ(entry.idSecond, 3u);
  EXPECT_TRUE(entry.idFlag);
  EXPECT_EQ(entry.direction, JournalDirection::InOut);
  EXPECT_EQ(entry.extension, "Sales » Reception");
  EXPECT_EQ(entry.number, "0301234567");
  EXPECT_EQ(entry.otherParty, "Müller € GmbH");
  EXPECT_EQ(entry.firstState, 1u);
  EXPECT_EQ(entry.lastState, 20u);
  EXPECT_EQ(entry.startUtcMs, kDayStart);
  EXPECT_EQ(entry.startLocal, "2026-12-12T10:00:00+01:00");  // filled in from the time zone
  EXPECT_FALSE(entry.answered);
  EXPECT_EQ(entry.ringMs, 25500u);
  EXPECT_EQ(entry.talkMs, 0u);
  EXPECT_EQ(entry.endUtcMs, kDayStart + 25000);
  EXPECT_EQ(entry.endReason, JournalEndReason::Swept);
  EXPECT_EQ(entry.missedCount, 2);
  // Both missed rows start unhandled, so the unhandled count equals the missed count.
  EXPECT_EQ(entry.unhandledCount, 2);
  EXPECT_EQ(entry.handledUtcMs, 0);

  std::vector<JournalMissedEntry> missed;
  // The rows come back in the order written, the In row before the InOut row, and each carries its
  // call's id, idFirst and startLocal.
  ASSERT_TRUE(store.UnhandledMissed(0, missed).IsOk());
  ASSERT_EQ(missed.size(), 2u);
  EXPECT_EQ(missed[0].direction, JournalDirection::In);
  EXPECT_EQ(missed[0].extension, "Stores [Sales]");
  EXPECT_EQ(missed[0].otherParty, "Müller");
  EXPECT_EQ(missed[0].waitMs, 25500u);
  EXPECT_EQ(missed[0].callId, entry.id);
  EXPECT_EQ(missed[0].idFirst, idFirst);
  EXPECT_EQ(missed[0].startLocal, entry.startLocal);
  EXPECT_EQ(missed[1].direction, JournalDirection::InOut);
  EXPECT_EQ(missed[1].number, "Stores");
}

void ExpectAMissedRowTheFirstRecordingLackedIsAdded(JournalStore& store) {
  const auto write = [&](const JournalBatch& batch) {
    JournalWriteCounts counts;
    JournalStatus status = store.Write(batch, &counts);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return counts;
  };
  JournalCall call = MissedCall(7, kDayStart);
  write(BatchOf({call}));
  JournalCall again = call;
  // The second recording starts a second later and brings one more missed row, yet adds no call:
  // the store matches the same call despite the moved start and adds only the new row.
  again.startUtcMs += 1000;
  again.missed.push_back({JournalDirection::InOut, "Sales \xBB Reception", "Stores", "x", 25000});
  JournalWriteCounts counts = write(BatchOf({again}));
  EXPECT_EQ(counts.callsAdded, 0);
  EXPECT_EQ(counts.missedAdded, 1);
  // Writing the same recording a third time adds nothing, so a replayed batch cannot double the
  // rows.
  counts = write(BatchOf({again}));
  EXPECT_EQ(counts.missedAdded, 0);
  std::vector<JournalEntry> rows = AllCalls(store);
  ASSERT_EQ(rows.size(), 1u);
  // The row MissedCall brought plus the one added give 2, both still unhandled.
  EXPECT_EQ(rows[0].missedCount, 2);
  EXPECT_EQ(rows[0].unhandledCount, 2);
}

void ExpectHandledMarksByRefKeepTheFirstWhoAndWhen(JournalStore& store) {
  const auto write = [&](const JournalBatch& batch) {
    JournalWriteCounts counts;
    JournalStatus status = store.Write(batch, &counts);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return counts;
  };
  const JournalCall call = MissedCall(9, kDayStart);
  write(BatchOf({call}));

  JournalBatch marks;
  JournalMissedRef ref = RefOf(call);
  ref.startUtcMs += 3000;  // another desk saw the call begin a little later
  marks.marks.push_back({{ref}, {true, kDayStart + kHour, "anna"}});
  // Two marks on the same ref in one batch: anna's, an hour in, stands; bernd's later one changes
  // neither who nor when and is not counted as applied.
  marks.marks.push_back({{ref}, {true, kDayStart + 2 * kHour, "bernd"}});
  JournalMissedRef unknown = RefOf(call);
  unknown.idFirst = 99;
  JournalMissedRef otherView = RefOf(call, JournalDirection::InOut);
  // Neither ref finds a row, one by its unknown key and one by a view the call has no missed row
  // for, so each is counted as unknown, giving 2.
  marks.marks.push_back({{unknown, otherView}, {true, kDayStart, "carla"}});
  JournalWriteCounts counts = write(marks);
  EXPECT_EQ(counts.marksApplied, 1);
  EXPECT_EQ(counts.marksUnknown, 2);

  JournalEntry entry = AllCalls(store)[0];
  EXPECT_EQ(entry.unhandledCount, 0);
  EXPECT_EQ(entry.handledUtcMs, kDayStart + kHour);
  EXPECT_EQ(entry.handledBy, "anna");
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(store.UnhandledMissed(0, missed).IsOk());
  EXPECT_TRUE(missed.empty());

  // Not handled again: back in the start-up list, the mark gone.
  JournalBatch undo;
  // Marking not handled, by another person and later, is applied: the count returns to 1, who and
  // when are cleared, and the row is back in UnhandledMissed.
  undo.marks.push_back({{RefOf(call)}, {false, kDayStart + 3 * kHour, "dora"}});
  EXPECT_EQ(write(undo).marksApplied, 1);
  entry = AllCalls(store)[0];
  EXPECT_EQ(entry.unhandledCount, 1);
  EXPECT_EQ(entry.handledUtcMs, 0);
  EXPECT_EQ(entry.handledBy, "");
  ASSERT_TRUE(store.UnhandledMissed(0, missed).IsOk());
  EXPECT_EQ(missed.size(), 1u);
}

void WriteOfficeDay(JournalStore& store) {
  JournalCall a = AnsweredCall(1, kDayStart);  // 10:00 local
  JournalCall b = OutgoingCall(2, kDayStart + 30 * kMinute);
  JournalCall c = MissedCall(3, kDayStart + kHour);  // 11:00
  c.otherParty = "M\xFCller & S\xF6hne";
  c.number = "01715550100";
  JournalCall d = MissedCall(4, kDayStart + kHour + kMinute);
  d.extension = "Stores [203]";
  d.number = "100%_off";
  d.otherParty = "Say \"hi\"";
  // Ring and missed wait are both 40 s, which the statistics check reads as the longest wait.
  d.ringMs = 40000;
  d.missed[0].waitMs = 40000;
  JournalCall e = OutgoingCall(5, kDayStart + 2 * kDay);  // two days later
  // Outgoing and not answered, so the kind filters count it as Unanswered but not as Missed.
  e.answered = false;
  e.talkMs = 0;
  e.number = "0301234999";
  JournalCall f = AnsweredCall(6, kDayStart - kDay);  // the day before, 10:00
  f.endReason = JournalEndReason::Swept;
  f.extension = "Sales [202]";
  f.ringMs = 2000;
  JournalStatus status = store.Write(BatchOf({a, b, c, d, e, f}));
  EXPECT_TRUE(status.IsOk()) << status.message;
  // Call 4 was called back.
  JournalBatch mark;
  // Only call 4 is marked, which is why Handled matches {4} and NotHandled matches {3}.
  mark.marks.push_back({{RefOf(d)}, {true, kDayStart + 2 * kHour, "anna"}});
  status = store.Write(mark);
  EXPECT_TRUE(status.IsOk()) << status.message;
}

std::vector<uint32_t> MatchingCalls(JournalStore& store, const JournalFilter& filter) {
  JournalPageQuery query;
  query.filter = filter;
  // A limit of 100 is far above the six office calls, so one page holds every match.
  query.limit = 100;
  std::vector<JournalEntry> rows;
  JournalStatus status = store.Query(query, rows);
  EXPECT_TRUE(status.IsOk()) << status.message;
  std::vector<uint32_t> found;
  for (const JournalEntry& row : rows) found.push_back(row.idFirst);
  int64_t count = -1;
  EXPECT_TRUE(store.Count(filter, count).IsOk());
  // Count must give as many as Query returned, so a filter's count and its rows cannot drift
  // apart.
  EXPECT_EQ(count, static_cast<int64_t>(found.size()));
  // Sorted so the comparisons do not depend on the order the query used.
  std::sort(found.begin(), found.end());
  return found;
}

const std::vector<KindCase>& OfficeDayKinds() {
  // Unanswered joins the unanswered outgoing call 5 to the two missed calls; Missed keeps only
  // calls 3 and 4.
  static const std::vector<KindCase> cases = {
      {JournalKind::All, {1, 2, 3, 4, 5, 6}}, {JournalKind::Incoming, {1, 3, 4, 6}},
      {JournalKind::Outgoing, {2, 5}},        {JournalKind::Missed, {3, 4}},
      {JournalKind::Unanswered, {3, 4, 5}},   {JournalKind::Handled, {4}},
      {JournalKind::NotHandled, {3}},
  };
  return cases;
}

const std::vector<SearchCase>& OfficeDaySearches() {
  static const std::vector<SearchCase> cases = {
      {"555", {3}},                 // a number fragment (trigram index)
      {"0301234", {1, 5, 6}},       // the start of a number
      {"müller", {3}},              // a name in another case, beyond ASCII
      {"MÜLLER & S", {3}},          // with blanks and punctuation
      {"stores", {4}},              // an extension
      {"[20", {1, 2, 3, 4, 5, 6}},  // brackets are plain text
      {"Say \"hi", {4}},            // a double quote is no query syntax
      {"0%_", {4}},                 // neither are LIKE's wildcards
      {"%_", {4}},                  // ... with two characters either
      {"17", {3}},                  // two characters: read without the index
      {"ü", {3}},                   // one character
      {"  555  ", {3}},             // blanks around are ignored
      {"nobody", {}},
  };
  return cases;
}

void ExpectRangesAndKindsAndSearchesCombine(JournalStore& store) {
  JournalFilter day;
  // kDayStart is 10:00 local, so the range runs from 09:00 to 09:00 a day later: calls 1 to 4 fall
  // inside, while the day before and two days later fall outside.
  day.fromUtcMs = kDayStart - kHour;  // this day, from 09:00 local
  day.untilUtcMs = kDayStart - kHour + kDay;
  EXPECT_EQ(MatchingCalls(store, day), (std::vector<uint32_t>{1, 2, 3, 4}));
  day.kind = JournalKind::Missed;
  EXPECT_EQ(MatchingCalls(store, day), (std::vector<uint32_t>{3, 4}));
  day.search = "Stores";
  EXPECT_EQ(MatchingCalls(store, day), (std::vector<uint32_t>{4}));
  day.kind = JournalKind::All;
  day.fromUtcMs = kDayStart;                     // the bound is inclusive ...
  // Call 1 starts exactly at the from bound and is kept; call 4 starts exactly at the end,
  // kDayStart + kHour + kMinute, and is left out.
  day.untilUtcMs = kDayStart + kHour + kMinute;  // ... the end is not
  day.search = "";
  EXPECT_EQ(MatchingCalls(store, day), (std::vector<uint32_t>{1, 2, 3}));
  ExpectSearchNumbersMatchToo(store);
}

void ExpectSearchNumbersMatchToo(JournalStore& store) {
  const struct {
    const char* search;
    std::vector<std::string> numbers;
    JournalKind kind;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"nobody", {"0301234567"}, JournalKind::All, {1, 6}},
      {"stores", {"01715550100", "0301234999"}, JournalKind::All, {3, 4, 5}},  // text index
      {"17", {"0301234999"}, JournalKind::All, {3, 5}},                        // LIKE
      {"nobody", {"030123", "01715550"}, JournalKind::All, {}},                // whole numbers only
      {"nobody", {"100%_off", "\"", "x\\\n"}, JournalKind::All, {4}},          // no syntax in them
      {"nobody", {"0301234567", "01715550100"}, JournalKind::Missed, {3}},
      {"", {"01715550100"}, JournalKind::All, {1, 2, 3, 4, 5, 6}},  // only with a search
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    JournalFilter filter;
    filter.search = c.search;
    filter.searchNumbers = c.numbers;
    filter.kind = c.kind;
    EXPECT_EQ(MatchingCalls(store, filter), c.expected);
  }
}

// entries is taken by value, so sorting never reorders the caller's vector.
std::vector<int64_t> IdsInOrder(std::vector<JournalEntry> entries, JournalColumn column,
                                bool descending) {
  // Compares the cursor value first and the id second; descending swaps the sides, so ties on the
  // value also run by id downward, as paging must.
  std::sort(entries.begin(), entries.end(), [&](const JournalEntry& a, const JournalEntry& b) {
    JournalCursor ka = JournalCursorAfter(a, column);
    JournalCursor kb = JournalCursorAfter(b, column);
    auto lhs = std::tie(ka.value, ka.id);
    auto rhs = std::tie(kb.value, kb.id);
    return descending ? rhs < lhs : lhs < rhs;
  });
  std::vector<int64_t> ids;
  for (const JournalEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

void ExpectEveryColumnPagesInItsOrder(JournalStore& store) {
  const std::vector<JournalEntry> all = AllCalls(store);
  const JournalColumn columns[] = {
      JournalColumn::Start,  JournalColumn::End,        JournalColumn::Extension,
      JournalColumn::Number, JournalColumn::OtherParty, JournalColumn::Direction,
      JournalColumn::State,  JournalColumn::Answered,   JournalColumn::Ring,
      JournalColumn::Talk,   JournalColumn::EndReason,  JournalColumn::Handled,
  };
  for (JournalColumn column : columns) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(column)) + (descending ? " desc" : " asc"));
      JournalPageQuery query;
      query.sort = column;
      query.descending = descending;
      query.limit = 4;
      std::vector<int64_t> paged;
      std::vector<JournalEntry> rows;
      // A short page ends the loop; at most five pages of 4 are read, so up to 20 rows are
      // compared.
      for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(store.Query(query, rows).IsOk());
        for (const JournalEntry& row : rows) paged.push_back(row.id);
        if (rows.size() < 4u) break;
        // The next page starts after the last row's cursor, which holds its sort value and its id.
        query.after = JournalCursorAfter(rows.back(), column);
      }
      // The joined pages must equal the recomputed order exactly, so a gap, a repeat or a wrong
      // tie order fails.
      EXPECT_EQ(paged, IdsInOrder(all, column, descending));
    }
  }
}

void ExpectOfficeDayStatistics(JournalStore& store) {
  JournalStatistics statistics;
  ASSERT_TRUE(store.Statistics({}, statistics).IsOk());
  EXPECT_EQ(statistics.total.calls, 6);
  EXPECT_EQ(statistics.total.answered, 3);
  EXPECT_EQ(statistics.total.missed, 2);
  EXPECT_EQ(statistics.incoming, 4);
  EXPECT_EQ(statistics.outgoing, 2);
  // Incoming waits: 5 s, 25 s, 40 s and 2 s.
  EXPECT_EQ(statistics.averageWaitMs, 18000);
  EXPECT_EQ(statistics.longestWaitMs, 40000);
  // Local hours: 10:00 (calls 1, 6), 10:30 (2), 11:00 and 11:01 (3, 4), 10:00 two days later (5).
  EXPECT_EQ(statistics.perHour[10].calls, 4);
  EXPECT_EQ(statistics.perHour[10].answered, 3);
  EXPECT_EQ(statistics.perHour[11].calls, 2);
  EXPECT_EQ(statistics.perHour[11].missed, 2);
  EXPECT_EQ(statistics.perHour[9].calls, 0);
  // Every day from the first to the last, the empty one included.
  ASSERT_EQ(statistics.perDay.size(), 4u);
  EXPECT_EQ(statistics.perDay[0].day, "2026-12-11");
  EXPECT_EQ(statistics.perDay[0].split.calls, 1);
  EXPECT_EQ(statistics.perDay[1].day, "2026-12-12");
  EXPECT_EQ(statistics.perDay[1].split.calls, 4);
  EXPECT_EQ(statistics.perDay[1].split.missed, 2);
  EXPECT_EQ(statistics.perDay[2].day, "2026-12-13");
  EXPECT_EQ(statistics.perDay[2].split.calls, 0);
  EXPECT_EQ(statistics.perDay[3].day, "2026-12-14");
  EXPECT_EQ(statistics.perDay[3].split.answered, 0);
  // Busiest first: Sales [202] with three calls ahead of Reception [201] with two, then Stores
  // [203].
  ASSERT_EQ(statistics.busiestExtensions.size(), 3u);
  EXPECT_EQ(statistics.busiestExtensions[0].extension, "Sales [202]");
  EXPECT_EQ(statistics.busiestExtensions[0].split.calls, 3);
  EXPECT_EQ(statistics.busiestExtensions[0].split.answered, 2);
  EXPECT_EQ(statistics.busiestExtensions[1].extension, "Reception [201]");
  EXPECT_EQ(statistics.busiestExtensions[1].split.calls, 2);
  EXPECT_EQ(statistics.busiestExtensions[1].split.missed, 1);
  EXPECT_EQ(statistics.busiestExtensions[2].extension, "Stores [203]");
}

void ExpectStatisticsFollowTheFilter(JournalStore& store) {
  JournalFilter filter;
  filter.kind = JournalKind::Outgoing;
  JournalStatistics statistics;
  ASSERT_TRUE(store.Statistics(filter, statistics).IsOk());
  EXPECT_EQ(statistics.total.calls, 2);
  EXPECT_EQ(statistics.incoming, 0);
  // No incoming call passes the filter, so average and longest wait come out 0.
  EXPECT_EQ(statistics.averageWaitMs, 0);
  EXPECT_EQ(statistics.longestWaitMs, 0);
  filter.search = "nobody";
  ASSERT_TRUE(store.Statistics(filter, statistics).IsOk());
  EXPECT_EQ(statistics.total.calls, 0);
  // With no call matching there is no first or last day, so perDay stays empty.
  EXPECT_TRUE(statistics.perDay.empty());
  EXPECT_TRUE(statistics.busiestExtensions.empty());
}

}  // namespace linnet::testing
