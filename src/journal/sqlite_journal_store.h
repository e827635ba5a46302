#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "journal/journal_store.h"
#include "journal/sqlite_journal_schema.h"

// The call journal in an SQLite file (journal.sqlite3): the store of a single
// desk, and the one the window and a monitor on the same machine may write
// at the same time. Write-ahead logging with synchronous=NORMAL: a committed
// batch survives the program's crash, and no crash damages the file.
namespace linnet {

struct SqliteJournalOptions {
  // Create the file (and its folders) when missing; false to only read an
  // existing journal.
  bool createIfMissing = true;
  // How long a write waits for another program's write to finish.
  std::chrono::milliseconds busyTimeout{5000};
  // Limits the file to this many pages (PRAGMA max_page_count); 0 = no limit.
  // Tests reach a full disk with it.
  int64_t maxPageCount = 0;
  // The migrations to apply; the program's own unless a test brings others.
  std::span<const JournalMigration> migrations = JournalMigrations();
};

class SqliteJournalStore final : public JournalStore {
 public:
  // Opens (and creates or upgrades) the journal at `path`; null with `status`
  // set when it cannot.
  static std::unique_ptr<SqliteJournalStore> Open(const std::string& path,
                                                  const SqliteJournalOptions& options,
                                                  JournalStatus& status);
  ~SqliteJournalStore() override;
  SqliteJournalStore(const SqliteJournalStore&) = delete;
  SqliteJournalStore& operator=(const SqliteJournalStore&) = delete;

  // JournalStore
  const std::string& Location() const override { return path_; }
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
  // A file tells only that another program wrote it: Anything, at most once a poll.
  JournalStatus PollChanges(std::vector<JournalChange>& changes) override;

  // The open connection, for tests and benchmarks that look inside.
  sqlite3* Handle() const { return db_; }

 private:
  SqliteJournalStore(std::string path, sqlite3* db);

  std::string path_;
  sqlite3* db_ = nullptr;
  int64_t dataVersion_ = -1;  // PRAGMA data_version at the last poll; -1 before the first
};

}  // namespace linnet
