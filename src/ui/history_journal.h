#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "journal/journal_store.h"
#include "journal/journal_types.h"

// The call history's way into the journal: where it is, opening it for
// reading (and for the user's own marks and deletions), and who marks a
// missed call handled. Standard library only, so a program without windows
// (the monitor's history) can use the same rules.
namespace linnet {

// The journal the preferences name, `location` as they store it: empty for
// the local file (JournalDefaultLocation(): $LINNET_JOURNAL, else the user's
// data folder), else a server's connection text, shown without a password.
// For messages.
std::string HistoryJournalLocation(const std::string& location);

// Opens that journal, the file or the office's server, never creating it: a
// missing local file or a server's database without a journal is NotFound
// (an empty history, not an error). Null with `status` set when it cannot be
// opened. The one place the window opens a journal to read.
std::unique_ptr<JournalStore> OpenJournalForReading(const std::string& location,
                                                    JournalStatus& status);

// The desktop user as a mark names them: the full name of the account when
// it has one, else its login name.
std::string DesktopUserName();

// The one mark every "handled" and "not handled" of this desk goes through:
// by the desktop user, now.
JournalHandledMark DesktopHandledMark(bool handled, int64_t nowUtcMs);

// Whether a call still belongs to a kind once its marks changed (a call
// marked handled leaves the "not handled" calls).
bool JournalEntryIsOfKind(const JournalEntry& entry, JournalKind kind);

// The entry as SetHandled leaves it: every missed row handled by `mark` (a
// row handled before keeps its first mark), or none.
void ApplyHandledMark(JournalEntry& entry, const JournalHandledMark& mark);

}  // namespace linnet
