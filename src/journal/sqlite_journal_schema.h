#pragma once

#include <sqlite3.h>

#include <span>
#include <string>

#include "journal/journal_types.h"

// The SQLite journal's schema and its forward migrations. The file's
// PRAGMA user_version is the number of migrations applied; each program
// brings an older file up to its own version when it opens it, and refuses a
// file of a newer version rather than guess at it.
namespace linnet {

// "LnJl": marks a file as a Linnet journal (PRAGMA application_id).
inline constexpr int kJournalApplicationId = 0x4C6E4A6C;

// One step: the SQL that takes a file from version `toVersion` - 1 to `toVersion`.
struct JournalMigration {
  int toVersion;
  const char* sql;
};

// The program's migrations, oldest first; the last one's version is the
// program's.
std::span<const JournalMigration> JournalMigrations();
int JournalSchemaVersion();

// Brings the open database up to the last of `migrations`, all steps in one
// write transaction, so that two programs opening an old file at once migrate
// it once and a failed step leaves the file as it was. A file that is not
// empty and not marked as a journal is refused, and so is one of a newer
// version. `location` names the file in messages.
JournalStatus JournalMigrate(sqlite3* db, std::span<const JournalMigration> migrations,
                             const std::string& location);

// The status of an SQLite failure, in the journal's kinds and words.
JournalStatus JournalSqliteStatus(sqlite3* db, int code, const std::string& location,
                                  const char* doing);

}  // namespace linnet
