/*
 * Small helpers over the journal's values: the text form of a call key, the ref that names a
 * missed row, the same-row test with its start tolerance, and the cursor that lets a page continue
 * after a given entry.
 */
#include "journal/journal_types.h"

namespace linnet {

// 7, 12 and true give "7.12.1"; the PostgreSQL store keys calls and their advisory locks by this
// text.
std::string JournalCallKeyText(uint32_t idFirst, uint32_t idSecond, bool idFlag) {
  return std::to_string(idFirst) + "." + std::to_string(idSecond) + (idFlag ? ".1" : ".0");
}

JournalMissedRef JournalMissedEntry::Ref() const {
  return {systemAddress, idFirst, idSecond, idFlag, startUtcMs, direction};
}

bool JournalSameMissedRow(const JournalMissedRef& a, const JournalMissedRef& b) {
  // The distance is the larger start minus the smaller, so it is never negative: starts 1000 and
  // 11000 are 10000 apart and still the same row, while 1000 and 11001 are not.
  const int64_t apart =
      a.startUtcMs > b.startUtcMs ? a.startUtcMs - b.startUtcMs : b.startUtcMs - a.startUtcMs;
  return a.systemAddress == b.systemAddress && a.idFirst == b.idFirst && a.idSecond == b.idSecond &&
         a.idFlag == b.idFlag && a.direction == b.direction && apart <= kJournalStartToleranceMs;
}

// Text columns give a string value and every other column gives an int64, which is what Query
// binds as text or bigint.
JournalCursor JournalCursorAfter(const JournalEntry& entry, JournalColumn column) {
  JournalCursor cursor;
  cursor.id = entry.id;
  switch (column) {
    case JournalColumn::Start:
      cursor.value = entry.startUtcMs;
      break;
    case JournalColumn::End:
      cursor.value = entry.endUtcMs;
      break;
    case JournalColumn::Extension:
      cursor.value = entry.extension;
      break;
    case JournalColumn::Number:
      cursor.value = entry.number;
      break;
    case JournalColumn::OtherParty:
      cursor.value = entry.otherParty;
      break;
    case JournalColumn::Direction:
      cursor.value = static_cast<int64_t>(entry.direction);
      break;
    case JournalColumn::State:
      cursor.value = static_cast<int64_t>(entry.lastState);
      break;
    case JournalColumn::Answered:
      cursor.value = static_cast<int64_t>(entry.answered ? 1 : 0);
      break;
    case JournalColumn::Ring:
      cursor.value = static_cast<int64_t>(entry.ringMs);
      break;
    case JournalColumn::Talk:
      cursor.value = static_cast<int64_t>(entry.talkMs);
      break;
    case JournalColumn::EndReason:
      cursor.value = static_cast<int64_t>(entry.endReason);
      break;
    case JournalColumn::Handled:
      // 0 when the call made no missed row, 1 when all its rows are handled and 2 when any is not,
      // following the column's order.
      cursor.value = static_cast<int64_t>(entry.missedCount == 0      ? 0
                                          : entry.unhandledCount == 0 ? 1
                                                                      : 2);
      break;
  }
  return cursor;
}

}  // namespace linnet
