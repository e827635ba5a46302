#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "journal/journal_spool.h"
#include "journal/journal_store.h"
#include "journal/pg_journal_store.h"
#include "journal/sqlite_journal_store.h"

// One way for every program to open the journal it is pointed at: a file
// path opens the SQLite journal of one desk, a server location
// ("postgresql://desk@server/linnet", "postgresql://", "service=office")
// the office's journal on a PostgreSQL server.
namespace linnet {

struct JournalOpenOptions {
  // Create the journal (file or schema) when missing; false to only read one.
  bool createIfMissing = true;
  // A program that records to a server gives its spool here (see
  // JournalDefaultSpoolLocation): its writes then go through the spool and
  // are never lost while the server is away. Empty: the store talks to the
  // server directly (the history, the start-up restore, a change watcher).
  std::string spoolPath;
  JournalSpoolOptions spool;
  JournalSpoolListener spoolListener;
  // The rest of each kind's options; createIfMissing above wins.
  SqliteJournalOptions file;
  PgJournalOptions server;
};

// Opens the journal at `location`; null with `status` set when it cannot. A
// server with a spool opens even while the server is away (the spool's
// listener tells), unless the spool itself cannot be opened.
std::unique_ptr<JournalStore> JournalOpenStore(const std::string& location,
                                               const JournalOpenOptions& options,
                                               JournalStatus& status);

// The spool of `program` ("window", "monitor", ...) recording to a server:
// office-spool-<program>.sqlite3 in $XDG_DATA_HOME/linnet (when
// XDG_DATA_HOME is an absolute path) or ~/.local/share/linnet.
std::string JournalDefaultSpoolLocation(std::string_view program);

}  // namespace linnet
