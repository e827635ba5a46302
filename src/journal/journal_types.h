#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The call journal's values: what a finished call leaves behind, what reading
// the journal gives back, and the filters the history asks with.
//
// Texts on the way in (JournalCall, JournalMissedView) are the system's own
// bytes, Windows-1252, exactly as the call model holds them; the store keeps
// them as UTF-8. Texts on the way out (JournalEntry, JournalMissedEntry) are
// UTF-8. Times are milliseconds since 1970-01-01 UTC unless a name says
// otherwise.
namespace linnet {

// Two recordings of one call (by the window and a monitor, or by two desks)
// are one call when they name the same system address and call key and their
// start times differ by at most this much.
inline constexpr int64_t kJournalStartToleranceMs = 10000;

// The view the call was shown in; stored as these numbers.
enum class JournalDirection : int { Out = 0, In = 1, InOut = 2 };

// Why the call left the active list; stored as these numbers. A logout's
// clearing ends nothing (the call may still run), so it is not a reason here.
enum class JournalEndReason : int { Deleted = 0, Swept = 1 };

// One missed-calls row the call made when it ended (an In or an In/Out view).
struct JournalMissedView {
  JournalDirection direction = JournalDirection::In;
  std::string extension;   // system bytes
  std::string number;      // system bytes
  std::string otherParty;  // system bytes
  uint32_t waitMs = 0;     // the Wait column
};

// The numbers and times of a finished call, the same going in and coming out.
struct JournalCallFacts {
  uint32_t idFirst = 0;
  uint32_t idSecond = 0;
  bool idFlag = false;
  JournalDirection direction = JournalDirection::Out;
  uint32_t firstState = 0;  // state code of the shown view when first seen
  uint32_t lastState = 0;   // ... and when it ended
  int64_t startUtcMs = 0;   // when the call began (wall clock)
  // The start as local time with its offset, "2026-12-12T15:05:33+01:00";
  // left empty, the store fills it from startUtcMs and the local time zone.
  std::string startLocal;
  bool answered = false;  // ever connected
  uint32_t ringMs = 0;    // from the start until answered, or until the end when never answered
  uint32_t talkMs = 0;    // from answered until the end; 0 when never answered
  int64_t endUtcMs = 0;
  JournalEndReason endReason = JournalEndReason::Deleted;
};

// A finished call as the program records it.
struct JournalCall : JournalCallFacts {
  std::string systemName;     // as identified; system bytes
  std::string systemAddress;  // dotted IPv4, "192.168.42.1"
  std::string extension;      // the row's texts as last shown; system bytes
  std::string number;
  std::string otherParty;
  std::vector<JournalMissedView> missed;  // the missed rows it made, if any
};

// "a.b.c" of a call key, as the steal command sends it.
std::string JournalCallKeyText(uint32_t idFirst, uint32_t idSecond, bool idFlag);

// A call read back from the journal.
struct JournalEntry : JournalCallFacts {
  int64_t id = 0;
  std::string systemName;  // UTF-8 from here on
  std::string systemAddress;
  std::string callKey;  // "a.b.c"
  std::string extension;
  std::string number;
  std::string otherParty;
  int missedCount = 0;       // missed rows this call made
  int unhandledCount = 0;    // ... of which not handled
  int64_t handledUtcMs = 0;  // the latest handled mark of its missed rows; 0 when none
  std::string handledBy;
};

// Who marked a missed call handled (or not handled again), and when.
struct JournalHandledMark {
  bool handled = true;
  int64_t atUtcMs = 0;
  std::string by;  // the desktop user's name, UTF-8; ignored when not handled
};

// Names one missed row the way every program on the journal can: the call's
// system address, key and start (within the tolerance above) and the view.
struct JournalMissedRef {
  std::string systemAddress;
  uint32_t idFirst = 0;
  uint32_t idSecond = 0;
  bool idFlag = true;
  int64_t startUtcMs = 0;
  JournalDirection direction = JournalDirection::In;
};

// Whether two refs name the same missed row: the same system, call key and
// view, and starts at most kJournalStartToleranceMs apart.
bool JournalSameMissedRow(const JournalMissedRef& a, const JournalMissedRef& b);

// A missed row read back, for the missed-calls list at start-up.
struct JournalMissedEntry {
  int64_t id = 0;
  int64_t callId = 0;
  std::string systemName;  // UTF-8
  std::string systemAddress;
  std::string callKey;
  uint32_t idFirst = 0;
  uint32_t idSecond = 0;
  bool idFlag = true;
  int64_t startUtcMs = 0;  // the Date/Time column
  std::string startLocal;
  JournalDirection direction = JournalDirection::In;
  std::string extension;  // UTF-8
  std::string number;
  std::string otherParty;
  uint32_t waitMs = 0;

  JournalMissedRef Ref() const;
};

// Marks for a set of missed rows, applied after the calls of the same batch.
struct JournalMarkRequest {
  std::vector<JournalMissedRef> refs;
  JournalHandledMark mark;
};

// What one transaction writes.
struct JournalBatch {
  std::vector<JournalCall> calls;
  std::vector<JournalMarkRequest> marks;
  bool empty() const { return calls.empty() && marks.empty(); }
};

// What a write did.
struct JournalWriteCounts {
  int64_t callsAdded = 0;
  int64_t callsAlreadyThere = 0;  // recorded before, by this or another program
  int64_t missedAdded = 0;
  int64_t marksApplied = 0;  // missed rows whose mark changed
  int64_t marksUnknown = 0;  // refs that named no missed row
};

// The history's kind filter.
enum class JournalKind {
  All,
  Incoming,    // In and In/Out views
  Outgoing,    // Out view
  Missed,      // made at least one missed row
  Unanswered,  // never connected, whatever the direction
  Handled,     // missed, and every missed row handled
  NotHandled,  // missed, with a missed row not handled
};

struct JournalFilter {
  // Part of the extension, number or other party, any case; UTF-8.
  std::string search;
  // Calls whose number is exactly one of these match the search as well
  // (the numbers of the contacts whose names hold the search text); only
  // with a search.
  std::vector<std::string> searchNumbers;
  std::optional<int64_t> fromUtcMs;   // start >= from
  std::optional<int64_t> untilUtcMs;  // start < until
  JournalKind kind = JournalKind::All;
};

// The columns the history can sort by. Ties are broken by the call's id in
// the same direction, so the order is total and pages never overlap.
enum class JournalColumn {
  Start,
  End,
  Extension,
  Number,
  OtherParty,
  Direction,
  State,  // the last state
  Answered,
  Ring,
  Talk,
  EndReason,
  Handled,  // not missed, handled, not handled
};

// Where the next page begins: the sort value and id of the last row shown.
struct JournalCursor {
  std::variant<int64_t, std::string> value;
  int64_t id = 0;
};

// The cursor after `entry` in an order by `column`.
JournalCursor JournalCursorAfter(const JournalEntry& entry, JournalColumn column);

struct JournalPageQuery {
  JournalFilter filter;
  JournalColumn sort = JournalColumn::Start;
  bool descending = true;
  int limit = 100;
  std::optional<JournalCursor> after;  // none: the first page
};

// Calls split the way the statistics' charts show them.
struct JournalCallSplit {
  int64_t calls = 0;
  int64_t answered = 0;
  int64_t missed = 0;
};

struct JournalExtensionCount {
  std::string extension;  // UTF-8
  JournalCallSplit split;
};

struct JournalDayCount {
  std::string day;  // local date of the start, "2026-12-12"
  JournalCallSplit split;
};

struct JournalStatistics {
  JournalCallSplit total;
  int64_t incoming = 0;
  int64_t outgoing = 0;
  std::array<JournalCallSplit, 24> perHour{};  // by the local hour of the start
  std::vector<JournalDayCount> perDay;         // every day from the first to the last, ascending
  // Waits of incoming calls (ringing until answered, or until they ended).
  int64_t averageWaitMs = 0;
  int64_t longestWaitMs = 0;
  std::vector<JournalExtensionCount> busiestExtensions;  // most calls first, at most 10
};

// What another program (or this one) changed in a shared journal, as a store
// reports it to the programs that show the journal.
enum class JournalChangeKind {
  Calls,     // calls were added or removed: lists of calls may be out of date
  Handled,   // one missed row was marked handled or not handled (`ref`, `mark`)
  Anything,  // the journal may have changed in any way (after a reconnection): read it again
};

struct JournalChange {
  JournalChangeKind kind = JournalChangeKind::Anything;
  int64_t callId = 0;       // Handled: the call in this journal
  JournalMissedRef ref;     // Handled: the row, with the start the journal holds
  JournalHandledMark mark;  // Handled: its mark now
};

// What went wrong, in the kinds a program reacts to differently.
enum class JournalError {
  None,
  NotFound,     // no journal where one was to be read
  CannotOpen,   // folder or file cannot be created or opened (permissions, a read-only place)
  ReadOnly,     // the journal can be read but not written
  Full,         // the disk (or the journal's size limit) is full
  Busy,         // another program held the journal locked for longer than the busy timeout
  NotAJournal,  // the file is some other file or database
  Damaged,      // the file is damaged
  NewerSchema,  // written by a newer version of Linnet
  Io,           // a read or write error of the system
  Invalid,      // a bad argument
  Cancelled,    // the caller stopped it
  Other,
  Unreachable,  // the office's journal server cannot be reached (down, the network, starting up)
  Refused,      // the server refuses us: the password, the rights, no such database
};

struct JournalStatus {
  JournalError error = JournalError::None;
  std::string message;  // one sentence for the user, naming the file; empty when ok

  bool IsOk() const { return error == JournalError::None; }
  static JournalStatus Ok() { return {}; }
  static JournalStatus Failed(JournalError error, std::string message) {
    return {error, std::move(message)};
  }
};

}  // namespace linnet
