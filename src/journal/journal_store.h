#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "journal/journal_types.h"

// Where the call journal lives: an embedded file today, an office-wide
// database server later. Every program that records or reads calls (the
// window, the monitor, the history) goes through this interface.
//
// A store is used by one thread at a time; each program (and each thread that
// needs one) opens its own, and the implementations coordinate writers that
// share one journal. No operation throws; each reports a JournalStatus.
namespace linnet {

class JournalStore {
 public:
  virtual ~JournalStore() = default;

  // The file or server, for messages.
  virtual const std::string& Location() const = 0;

  // Writes the batch in one transaction: every call with its missed rows,
  // then the marks in order. All or nothing. A call already in the journal
  // (same system address and call key, start within kJournalStartToleranceMs)
  // is not added again; the missed rows it lacks are.
  virtual JournalStatus Write(const JournalBatch& batch, JournalWriteCounts* counts = nullptr) = 0;

  // One page of calls matching the query's filter, in its order.
  virtual JournalStatus Query(const JournalPageQuery& query, std::vector<JournalEntry>& rows) = 0;

  // How many calls match.
  virtual JournalStatus Count(const JournalFilter& filter, int64_t& count) = 0;

  virtual JournalStatus Statistics(const JournalFilter& filter, JournalStatistics& statistics) = 0;

  // Marks every missed row of these calls handled or not handled. `changed`
  // gets the number of missed rows whose mark changed.
  virtual JournalStatus SetHandled(std::span<const int64_t> callIds, const JournalHandledMark& mark,
                                   int64_t* changed = nullptr) = 0;

  // Removes these calls and their missed rows.
  virtual JournalStatus Delete(std::span<const int64_t> callIds, int64_t* deleted = nullptr) = 0;

  // Removes the calls that started before `cutoffUtcMs`.
  virtual JournalStatus PruneBefore(int64_t cutoffUtcMs, int64_t* deleted = nullptr) = 0;

  // Once a day for every program on the journal: when no program pruned in
  // the 24 hours before `nowUtcMs`, removes the calls older than
  // `retentionDays` days and notes the time. `retentionDays` 0 keeps all.
  virtual JournalStatus PruneIfDue(int64_t nowUtcMs, int retentionDays,
                                   int64_t* deleted = nullptr) = 0;

  // The missed rows not handled whose call started at or after `sinceUtcMs`,
  // oldest first: the missed-calls list at start-up.
  virtual JournalStatus UnhandledMissed(int64_t sinceUtcMs,
                                        std::vector<JournalMissedEntry>& missed) = 0;

  // Changes to a journal that several programs share, for the programs that
  // show it. The first call starts listening and reports nothing; later calls
  // take what changed since the call before (by any program, this one
  // included), oldest first. A program keeps one store for this alone.
  virtual JournalStatus PollChanges(std::vector<JournalChange>& changes) {
    changes.clear();
    return JournalStatus::Ok();
  }

  // A descriptor that becomes readable when PollChanges has something to
  // take (a server connection's socket), for a socket notifier; -1 when the
  // store has none: then call PollChanges about once a second. It can change
  // with every PollChanges (a new connection), so ask again after each.
  virtual int ChangeDescriptor() const { return -1; }
};

}  // namespace linnet
