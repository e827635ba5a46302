/*
 * Chooses the journal store for a location: a SQLite file, a direct PostgreSQL store, or a
 * PostgreSQL store behind a local spool. The caller's createIfMissing is copied into the options
 * of whichever kind is used, overriding that kind's own setting.
 */
#include "journal/journal_open.h"

#include <cstdlib>

#include "journal/journal_location.h"

namespace linnet {

std::unique_ptr<JournalStore> JournalOpenStore(const std::string& location,
                                               const JournalOpenOptions& options,
                                               JournalStatus& status) {
  // Anything not recognised as a server location is taken as a file path.
  if (!JournalIsServerLocation(location)) {
    SqliteJournalOptions file = options.file;
    file.createIfMissing = options.createIfMissing;
    return SqliteJournalStore::Open(location, file, status);
  }
  PgJournalOptions server = options.server;
  server.createIfMissing = options.createIfMissing;
  if (options.spoolPath.empty()) return PgJournalStore::Open(location, server, status);
  // The opener captures copies of location and the server options, so it stays usable after this
  // function returns.
  JournalStoreOpener opener = [location, server](JournalStatus& openStatus) {
    return std::unique_ptr<JournalStore>(PgJournalStore::Open(location, server, openStatus));
  };
  return SpooledJournalStore::Open(std::move(opener), JournalServerDisplayName(location),
                                   options.spoolPath, options.spool, options.spoolListener, status);
}

std::string JournalDefaultSpoolLocation(std::string_view program) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (dataHome != nullptr && dataHome[0] == '/') {
    folder = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/.local/share".
    folder = std::string(home != nullptr && *home != '\0' ? home : "/") + "/.local/share";
  }
  // For example, program "monitor" gives <folder>/linnet/office-spool-monitor.sqlite3.
  return folder + "/linnet/office-spool-" + std::string(program) + ".sqlite3";
}

}  // namespace linnet
