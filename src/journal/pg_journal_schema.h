#pragma once

#include <libpq-fe.h>

#include <span>
#include <string>

#include "journal/journal_types.h"

// The office journal's schema on a PostgreSQL server: the same calls, missed
// rows and marks as the SQLite journal, in a schema of its own ("linnet"), so
// that it can share a database the office already runs. Its version is a row
// of linnet.journal_meta; each program brings an older schema up to its own
// version when it connects and refuses a newer one rather than guess at it.
namespace linnet {

inline constexpr const char* kPgJournalSchema = "linnet";
// The channel the journal's triggers notify on.
inline constexpr const char* kPgJournalChannel = "linnet_journal";
// The first key of every advisory lock the journal takes ("LnJl").
inline constexpr int kPgJournalLockClass = 0x4C6E4A6C;

// One step: the SQL that takes the schema from version `toVersion` - 1 to
// `toVersion`. It runs with the search path set to the journal's schema (and
// the extensions'), so it names tables without the schema; the bodies of
// functions, which run with the caller's path, name them with it.
struct PgJournalMigration {
  int toVersion;
  const char* sql;
};

std::span<const PgJournalMigration> PgJournalMigrations();
int PgJournalSchemaVersion();

// Brings the connected database's journal up to the last of `migrations`:
// every step in one transaction under an advisory lock, so that desks
// connecting at once to an old or empty database migrate it once, and a
// failed step leaves it as it was. A "linnet" schema that holds something
// else is refused, and so is a journal of a newer version. Without
// `create`, an empty database is reported as NotFound and left alone.
// `location` names the server in messages.
JournalStatus PgJournalMigrate(PGconn* connection, std::span<const PgJournalMigration> migrations,
                               bool create, const std::string& location);

// The status of a failed command, in the journal's kinds and words: `doing`
// is "read", "write", "upgrade", ...
JournalStatus PgJournalStatus(PGconn* connection, const PGresult* result,
                              const std::string& location, const char* doing);

}  // namespace linnet
