/*
 * Holds the SQLite journal's first schema as one script, and the code that brings a file to the
 * program's version. JournalMigrate first reads the file's application_id, user_version and object
 * count without a lock and returns at once when the file is current. Otherwise it takes the write
 * lock with BEGIN IMMEDIATE and reads the marks again. It then refuses a foreign or newer file,
 * runs each missing step in order and writes both marks before COMMIT, rolling back on any
 * failure. JournalSqliteStatus turns an SQLite result code into the journal's error kinds and
 * messages, for the migration and the store alike.
 */
#include "journal/sqlite_journal_schema.h"

#include <cstring>

namespace linnet {

namespace {

// Version 1. Calls carry the counts of their missed rows (kept by triggers)
// so that the kind filters are plain comparisons with partial indexes; the
// texts the search looks in have a trigram index, so that any fragment of
// three characters or more is found without reading every call.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE calls (
  id INTEGER PRIMARY KEY,
  system_name TEXT NOT NULL,
  system_address TEXT NOT NULL,
  call_key TEXT NOT NULL,
  id_first INTEGER NOT NULL,
  id_second INTEGER NOT NULL,
  id_flag INTEGER NOT NULL,
  direction INTEGER NOT NULL,
  extension TEXT NOT NULL,
  number TEXT NOT NULL,
  other_party TEXT NOT NULL,
  first_state INTEGER NOT NULL,
  last_state INTEGER NOT NULL,
  start_utc_ms INTEGER NOT NULL,
  start_local TEXT NOT NULL,
  answered INTEGER NOT NULL,
  ring_ms INTEGER NOT NULL,
  talk_ms INTEGER NOT NULL,
  end_utc_ms INTEGER NOT NULL,
  end_reason INTEGER NOT NULL,
  missed_count INTEGER NOT NULL DEFAULT 0,
  unhandled_count INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX calls_start ON calls(start_utc_ms);
CREATE INDEX calls_call_key ON calls(call_key, start_utc_ms);
CREATE INDEX calls_extension ON calls(extension);
CREATE INDEX calls_number ON calls(number);
CREATE INDEX calls_other_party ON calls(other_party);
CREATE INDEX calls_ring ON calls(ring_ms);
CREATE INDEX calls_talk ON calls(talk_ms);
CREATE INDEX calls_missed ON calls(start_utc_ms) WHERE missed_count > 0;
CREATE INDEX calls_unhandled ON calls(start_utc_ms) WHERE unhandled_count > 0;

CREATE TABLE missed_calls (
  id INTEGER PRIMARY KEY,
  call_id INTEGER NOT NULL REFERENCES calls(id) ON DELETE CASCADE,
  direction INTEGER NOT NULL,
  extension TEXT NOT NULL,
  number TEXT NOT NULL,
  other_party TEXT NOT NULL,
  wait_ms INTEGER NOT NULL,
  handled_utc_ms INTEGER,
  handled_by TEXT,
  UNIQUE (call_id, direction)
);

CREATE TRIGGER missed_calls_added AFTER INSERT ON missed_calls BEGIN
  UPDATE calls SET missed_count = missed_count + 1,
                   unhandled_count = unhandled_count + (new.handled_utc_ms IS NULL)
   WHERE id = new.call_id;
END;
CREATE TRIGGER missed_calls_marked AFTER UPDATE OF handled_utc_ms ON missed_calls BEGIN
  UPDATE calls SET unhandled_count = unhandled_count + (new.handled_utc_ms IS NULL)
                                     - (old.handled_utc_ms IS NULL)
   WHERE id = new.call_id;
END;
CREATE TRIGGER missed_calls_removed AFTER DELETE ON missed_calls BEGIN
  UPDATE calls SET missed_count = missed_count - 1,
                   unhandled_count = unhandled_count - (old.handled_utc_ms IS NULL)
   WHERE id = old.call_id;
END;

CREATE VIRTUAL TABLE calls_text USING fts5(
  extension, number, other_party, content='calls', content_rowid='id', tokenize='trigram');
CREATE TRIGGER calls_text_added AFTER INSERT ON calls BEGIN
  INSERT INTO calls_text(rowid, extension, number, other_party)
  VALUES (new.id, new.extension, new.number, new.other_party);
END;
CREATE TRIGGER calls_text_removed AFTER DELETE ON calls BEGIN
  INSERT INTO calls_text(calls_text, rowid, extension, number, other_party)
  VALUES ('delete', old.id, old.extension, old.number, old.other_party);
END;
CREATE TRIGGER calls_text_changed AFTER UPDATE OF extension, number, other_party ON calls BEGIN
  INSERT INTO calls_text(calls_text, rowid, extension, number, other_party)
  VALUES ('delete', old.id, old.extension, old.number, old.other_party);
  INSERT INTO calls_text(rowid, extension, number, other_party)
  VALUES (new.id, new.extension, new.number, new.other_party);
END;

CREATE TABLE journal_meta (name TEXT PRIMARY KEY, value) WITHOUT ROWID;
)sql";

// Oldest first, one entry per version with no gap: JournalMigrate refuses a list whose next step
// does not lead exactly one version up, and JournalSchemaVersion takes the last entry.
constexpr JournalMigration kMigrations[] = {
    {1, kSchemaVersion1},
};

// The three things read from a file to tell what it is: its application_id, its user_version and
// how many schema objects sqlite_master lists; an empty database has all three at zero.
struct FileMarks {
  int applicationId = 0;
  int version = 0;
  int objects = 0;
};

// Reads the first column of the first row into `value` and returns SQLITE_OK; when the statement
// yields no row, `value` is left as it was and SQLITE_DONE comes back. The statement is finalized
// on every path, including a failed prepare that left it null.
int ReadInt(sqlite3* db, const char* sql, int& value) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      value = sqlite3_column_int(statement, 0);
      code = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return code;
}

// Stops at the first failure, so later marks keep their earlier values; JournalMigrate looks at
// the marks only after SQLITE_OK.
int ReadMarks(sqlite3* db, FileMarks& marks) {
  int code = ReadInt(db, "PRAGMA application_id", marks.applicationId);
  if (code == SQLITE_OK) code = ReadInt(db, "PRAGMA user_version", marks.version);
  if (code == SQLITE_OK) code = ReadInt(db, "SELECT count(*) FROM sqlite_master", marks.objects);
  return code;
}

// Ours, or empty and so about to become ours.
bool IsJournal(const FileMarks& marks) {
  if (marks.applicationId == kJournalApplicationId) return true;
  // An empty database has no id, no version and not one table, index or trigger; anything else
  // without our id is refused.
  return marks.applicationId == 0 && marks.version == 0 && marks.objects == 0;
}

// Its own result is ignored: every caller is already on its way out with another status.
void Rollback(sqlite3* db) { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }

}  // namespace

std::span<const JournalMigration> JournalMigrations() { return kMigrations; }

// The program's version is the target of the last step; with the single step above that is 1.
int JournalSchemaVersion() { return kMigrations[std::size(kMigrations) - 1].toVersion; }

JournalStatus JournalSqliteStatus(sqlite3* db, int code, const std::string& location,
                                  const char* doing) {
  // Messages read "Cannot <doing> the call journal <location>: …", so doing "write" gives "Cannot
  // write the call journal …".
  const std::string head = std::string("Cannot ") + doing + " the call journal " + location + ": ";
  // The connection's message is more specific than the code's generic text, which is all that is
  // left without a connection.
  const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
  // With extended result codes the primary code sits in the low byte, so SQLITE_IOERR_READ, for
  // one, lands on the SQLITE_IOERR case.
  switch (code & 0xFF) {
    // Step results ROW and DONE count as success as well as OK.
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return JournalStatus::Ok();
    case SQLITE_FULL:
      return JournalStatus::Failed(JournalError::Full, head + "the disk is full.");
    case SQLITE_READONLY:
      return JournalStatus::Failed(JournalError::ReadOnly,
                                   head + "the file or its folder is read-only.");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      // For open and permission failures the operating system's own reason, when SQLite recorded
      // one, says more than SQLite's text.
      return JournalStatus::Failed(
          JournalError::CannotOpen,
          head + (systemError != 0 ? std::strerror(systemError) : detail) + ".");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return JournalStatus::Failed(JournalError::Busy, head + "another program keeps it locked.");
    case SQLITE_NOTADB:
      return JournalStatus::Failed(JournalError::NotAJournal,
                                   location + " is not a Linnet call journal.");
    case SQLITE_CORRUPT:
      return JournalStatus::Failed(
          JournalError::Damaged, "The call journal " + location + " is damaged (" + detail + ").");
    case SQLITE_IOERR:
      return JournalStatus::Failed(
          JournalError::Io, head + (systemError != 0 ? std::strerror(systemError) : detail) + ".");
    default:
      return JournalStatus::Failed(JournalError::Other, head + detail + ".");
  }
}

JournalStatus JournalMigrate(sqlite3* db, std::span<const JournalMigration> migrations,
                             const std::string& location) {
  const int latest = migrations.empty() ? 0 : migrations.back().toVersion;
  FileMarks marks;
  // Most opens find the file up to date; they need no write lock for that.
  int code = ReadMarks(db, marks);
  if (code != SQLITE_OK) return JournalSqliteStatus(db, code, location, "open");
  // An empty file falls through to the locked path even when its version matches, because its id
  // is not yet ours.
  if (IsJournal(marks) && marks.version == latest && marks.applicationId == kJournalApplicationId) {
    return JournalStatus::Ok();
  }
  // Taking the write lock before the second read lets only one program decide and run the steps. A
  // second one waits here, up to the connection's busy timeout, and then finds no step left to
  // run.
  code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return JournalSqliteStatus(db, code, location, "prepare");
  // Another program may have migrated it meanwhile.
  code = ReadMarks(db, marks);
  if (code != SQLITE_OK) {
    JournalStatus status = JournalSqliteStatus(db, code, location, "open");
    Rollback(db);
    return status;
  }
  // A foreign file is refused before anything in it changes.
  if (!IsJournal(marks)) {
    Rollback(db);
    return JournalStatus::Failed(JournalError::NotAJournal,
                                 location + " is not a Linnet call journal.");
  }
  if (marks.version > latest) {
    Rollback(db);
    return JournalStatus::Failed(JournalError::NewerSchema,
                                 "The call journal " + location +
                                     " was written by a newer version of Linnet (journal " +
                                     "version " + std::to_string(marks.version) +
                                     "; this version reads up to " + std::to_string(latest) + ").");
  }
  // Steps at or below the file's version are skipped, and the next must lead exactly one up.
  // Example: a file at version 2 with steps {1, 2, 4} skips 1 and 2, then finds 4 ≠ 3 and rolls
  // back with the missing-upgrade message.
  int version = marks.version;
  for (const JournalMigration& step : migrations) {
    if (step.toVersion <= version) continue;
    if (step.toVersion != version + 1) {
      Rollback(db);
      return JournalStatus::Failed(
          JournalError::Other,
          "The call journal's upgrade to version " + std::to_string(version + 1) + " is missing.");
    }
    char* error = nullptr;
    // A step is a whole script: sqlite3_exec runs its statements in turn inside the open
    // transaction, so a failure rolls back every step already run.
    code = sqlite3_exec(db, step.sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
      // SQLite's message is copied before it is freed; it is needed for the replacement text
      // below.
      std::string detail = error != nullptr ? error : sqlite3_errstr(code);
      sqlite3_free(error);
      JournalStatus status = JournalSqliteStatus(db, code, location, "upgrade");
      Rollback(db);
      // Kinds with their own message (full, read-only, busy …) keep it; only the generic kind gets
      // a text naming the target version and SQLite's error.
      if (status.error == JournalError::Other) {
        status.message = "Cannot upgrade the call journal " + location + " to version " +
                         std::to_string(step.toVersion) + ": " + detail + ".";
      }
      return status;
    }
    version = step.toVersion;
  }
  // The marks are written in the same transaction as the steps, so new tables never sit under an
  // old version number.
  const std::string marksSql =
      "PRAGMA user_version = " + std::to_string(version) +
      "; PRAGMA application_id = " + std::to_string(kJournalApplicationId) + ";";
  code = sqlite3_exec(db, marksSql.c_str(), nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    JournalStatus status = JournalSqliteStatus(db, code, location, "upgrade");
    Rollback(db);
    return status;
  }
  return JournalStatus::Ok();
}

}  // namespace linnet
