#pragma once

#include <cstdint>
#include <vector>

#include "journal/journal_store.h"

// Checks every journal store must pass, on the same small day at the office:
// six calls over three days (10:00 local unless said), two of them missed
// and one of those called back.
//   1 answered, Reception [201], 0301234567       4 missed 11:01, Stores [203], "100%_off",
//   2 outgoing 10:30, Sales [202]                    "Say "hi"", called back by anna
//   3 missed 11:00, 01715550100, Müller & Söhne    5 outgoing two days later, not answered
//                                                  6 answered the day before, swept
namespace linnet::testing {

// A missed In/Out call of key <idFirst>.3.1 with texts beyond ASCII and two
// missed rows comes back with every field, its texts in UTF-8.
void ExpectEveryFieldComesBack(JournalStore& store, uint32_t idFirst);

// A second recording of a call that brings a missed row the first lacked adds only that row.
void ExpectAMissedRowTheFirstRecordingLackedIsAdded(JournalStore& store);

// Marks by ref: the first who and when stand, unknown refs are counted, and
// "not handled" puts the row back in the start-up list.
void ExpectHandledMarksByRefKeepTheFirstWhoAndWhen(JournalStore& store);

void WriteOfficeDay(JournalStore& store);

// The calls' own numbers (idFirst) matching a filter, by query and by count.
std::vector<uint32_t> MatchingCalls(JournalStore& store, const JournalFilter& filter);

struct KindCase {
  JournalKind kind;
  std::vector<uint32_t> expected;
};
const std::vector<KindCase>& OfficeDayKinds();

struct SearchCase {
  const char* search;
  std::vector<uint32_t> expected;
};
const std::vector<SearchCase>& OfficeDaySearches();

// A date range with a kind and a search.
// (and the search's extra numbers, below).
void ExpectRangesAndKindsAndSearchesCombine(JournalStore& store);

// Calls whose number is one of the search's extra numbers match as well as
// those holding its text; the numbers match whole and only with a search.
void ExpectSearchNumbersMatchToo(JournalStore& store);

// Every column, both ways, in pages of 4 joined by the cursor: the order of
// the column's value and then the id, without gaps or overlaps.
void ExpectEveryColumnPagesInItsOrder(JournalStore& store);

// The ids of `entries` in the order of `column`, ties by id the same way.
std::vector<int64_t> IdsInOrder(std::vector<JournalEntry> entries, JournalColumn column,
                                bool descending);

void ExpectOfficeDayStatistics(JournalStore& store);
void ExpectStatisticsFollowTheFilter(JournalStore& store);

}  // namespace linnet::testing
