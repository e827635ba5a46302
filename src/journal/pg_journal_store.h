#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "journal/journal_store.h"
#include "journal/pg_journal_schema.h"

// The office's journal on a PostgreSQL server: one history for every desk
// and recorder of the office. Chosen by a libpq connection string: a URI
// ("postgresql://desk@server/linnet"; "postgresql://" alone takes everything
// from libpq's environment, PGHOST, PGDATABASE, ...) or keywords
// ("service=office" for a service file entry). Passwords come from libpq's
// password file (~/.pgpass) or service file, never from us.
//
// A write takes an advisory lock of each call it records until it commits, so that two desks
// recording the same call at the same moment store it once; the schema's exclusion constraint
// refuses a duplicate from any other writer. Every change is notified on a channel that PollChanges
// listens to.
namespace linnet {

struct PgJournalOptions {
  // Create the journal's schema in an empty database; false to only read an
  // existing journal (NotFound otherwise).
  bool createIfMissing = true;
  // How long a connection may take; a connection string's own
  // connect_timeout wins.
  std::chrono::seconds connectTimeout{5};
  // The shortest pause between two tries to reconnect a listening store.
  std::chrono::milliseconds reconnectInterval{5000};
  // The migrations to apply; the program's own unless a test brings others.
  std::span<const PgJournalMigration> migrations = PgJournalMigrations();
};

// Whether `location` names a server rather than a file: a postgresql:// or
// postgres:// URI, or libpq keywords ("service=office", "host=… dbname=…").
bool JournalIsServerLocation(std::string_view location);

// The connection string as messages show it: any password taken out.
std::string JournalServerDisplayName(std::string_view conninfo);

// Whether the connection string holds a password (which settings must not keep).
bool JournalServerLocationHasPassword(std::string_view conninfo);

// The call journal's texts folded for the search: the capitals of every
// character a system's text can hold (Windows-1252: A-Z, À-Þ, Š, Œ, Ž, Ÿ)
// made small; the rest as it is. UTF-8 in and out.
std::string JournalFoldCase(std::string_view text);

// What the search looks in (the column search_text): the three texts
// folded, one to a line. UTF-8 in and out.
std::string JournalSearchText(const std::string& extension, const std::string& number,
                              const std::string& otherParty);

class PgJournalStore final : public JournalStore {
 public:
  // Connects (and creates or upgrades the schema); null with `status` set
  // when it cannot: Unreachable, Refused (password, rights, no database),
  // NewerSchema, NotAJournal, NotFound (reading only) or Invalid (a
  // connection string libpq cannot read).
  static std::unique_ptr<PgJournalStore> Open(const std::string& conninfo,
                                              const PgJournalOptions& options,
                                              JournalStatus& status);
  ~PgJournalStore() override;
  PgJournalStore(const PgJournalStore&) = delete;
  PgJournalStore& operator=(const PgJournalStore&) = delete;

  // JournalStore
  const std::string& Location() const override { return location_; }
  JournalStatus Write(const JournalBatch& batch, JournalWriteCounts* counts = nullptr) override;
  JournalStatus Query(const JournalPageQuery& query, std::vector<JournalEntry>& rows) override;
  JournalStatus Count(const JournalFilter& filter, int64_t& count) override;
  JournalStatus Statistics(const JournalFilter& filter, JournalStatistics& statistics) override;
  JournalStatus SetHandled(std::span<const int64_t> callIds, const JournalHandledMark& mark,
                           int64_t* changed = nullptr) override;
  JournalStatus Delete(std::span<const int64_t> callIds, int64_t* deleted = nullptr) override;
  JournalStatus PruneBefore(int64_t cutoffUtcMs, int64_t* deleted = nullptr) override;
  JournalStatus PruneIfDue(int64_t nowUtcMs, int retentionDays,
                           int64_t* deleted = nullptr) override;
  JournalStatus UnhandledMissed(int64_t sinceUtcMs,
                                std::vector<JournalMissedEntry>& missed) override;
  // LISTENs on the journal's channel. After the connection was lost and made
  // again, reports Anything (what changed meanwhile is unknown).
  JournalStatus PollChanges(std::vector<JournalChange>& changes) override;
  int ChangeDescriptor() const override;

  // The connection, for tests and benchmarks that look inside.
  PGconn* Handle() const { return connection_; }

 private:
  PgJournalStore(std::string location, PGconn* connection, PgJournalOptions options);

  // Makes a lost connection again (at most once a reconnect interval when
  // `limited`); false when the server cannot be reached.
  bool EnsureConnected(JournalStatus& status, bool limited);
  JournalStatus Failure(const PGresult* result, const char* doing) const;
  // Prepares `sql` under `name` once per connection.
  bool Prepare(const char* name, const char* sql, JournalStatus& status);
  JournalStatus WriteOnce(const JournalBatch& batch, JournalWriteCounts& counts);

  std::string location_;
  PGconn* connection_ = nullptr;
  PgJournalOptions options_;
  std::set<std::string, std::less<>> prepared_;
  bool listening_ = false;
  bool broken_ = false;  // the connection failed under a poll: make it again
  std::chrono::steady_clock::time_point lastReconnect_{};
};

}  // namespace linnet
