/*
 * Gives the call history its journal rules without any window code. It turns a stored location
 * into the default file or a server name shown without a password, and opens the store for reading
 * without creating it. It names the desktop user from the password database, then `$USER`, then
 * the numeric uid, and builds handled marks by that user. JournalEntryIsOfKind and
 * ApplyHandledMark act on one entry in memory, so a caller can change a row and then ask whether
 * it still fits its kind.
 */
#include "ui/history_journal.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "journal/journal_location.h"
#include "journal/journal_open.h"

namespace linnet {

std::string HistoryJournalLocation(const std::string& location) {
  // An empty stored location stands for the local default journal.
  if (location.empty()) return JournalDefaultLocation();
  // A server's address as the user may see it: never a password.
  return JournalIsServerLocation(location) ? JournalServerDisplayName(location) : location;
}

std::unique_ptr<JournalStore> OpenJournalForReading(const std::string& location,
                                                    JournalStatus& status) {
  JournalOpenOptions options;
  // Reading must not leave an empty journal behind, so a missing one stays missing.
  options.createIfMissing = false;
  return JournalOpenStore(location.empty() ? JournalDefaultLocation() : location, options, status);
}

std::string DesktopUserName() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit; the buffer then falls back to 16384 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero result with `found` still null means the uid has no entry, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    // The GECOS field: "Full Name,room,phone,...".
    std::string full = found->pw_gecos ? found->pw_gecos : "";
    // With no comma, find gives npos and the whole field stays; "Ann Lee,12,555" becomes "Ann
    // Lee".
    full = full.substr(0, full.find(','));
    if (!full.empty()) return full;
    if (found->pw_name && *found->pw_name) return found->pw_name;
  }
  const char* user = std::getenv("USER");
  // Last resort: the numeric uid as text, such as "1000".
  return user && *user ? user : std::to_string(getuid());
}

JournalHandledMark DesktopHandledMark(bool handled, int64_t nowUtcMs) {
  JournalHandledMark mark;
  mark.handled = handled;
  mark.atUtcMs = nowUtcMs;
  // A "not handled" mark names nobody and carries only the time.
  if (handled) mark.by = DesktopUserName();
  return mark;
}

bool JournalEntryIsOfKind(const JournalEntry& entry, JournalKind kind) {
  switch (kind) {
    case JournalKind::All:
      return true;
    case JournalKind::Incoming:
      // Every direction other than Out counts as incoming.
      return entry.direction != JournalDirection::Out;
    case JournalKind::Outgoing:
      return entry.direction == JournalDirection::Out;
    case JournalKind::Missed:
      return entry.missedCount > 0;
    case JournalKind::Unanswered:
      return !entry.answered;
    case JournalKind::Handled:
      // An answered call with no missed row also has no unhandled rows, but it is not Handled: at
      // least one missed row is needed.
      return entry.missedCount > 0 && entry.unhandledCount == 0;
    case JournalKind::NotHandled:
      return entry.unhandledCount > 0;
  }
  // Reached only by a value outside the enumerators.
  return true;
}

void ApplyHandledMark(JournalEntry& entry, const JournalHandledMark& mark) {
  // A call with no missed rows has nothing to mark and is left as it is.
  if (entry.missedCount == 0) return;
  // When every missed row is already handled, neither branch runs, so the earlier time and name
  // stay.
  if (!mark.handled) {
    entry.unhandledCount = entry.missedCount;
    entry.handledUtcMs = 0;
    entry.handledBy.clear();
  } else if (entry.unhandledCount > 0) {
    // The rows marked now carry the latest mark.
    entry.unhandledCount = 0;
    entry.handledUtcMs = mark.atUtcMs;
    entry.handledBy = mark.by;
  }
}

}  // namespace linnet
