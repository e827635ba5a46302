#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "journal/journal_fixture.h"
#include "journal/sqlite_journal_schema.h"
#include "journal/sqlite_journal_store.h"

namespace linnet {
namespace {

using namespace linnet::testing;

// A raw connection to a journal file, to set it up as an older program left it.
class RawFile {
 public:
  explicit RawFile(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawFile() { sqlite3_close(db_); }
  sqlite3* Db() const { return db_; }

  int Int(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }
  std::string Text(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }
  bool Exec(const char* sql) const {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The program's migrations followed by two of a future version: a column
// added and filled from the old data, then a table.
std::vector<JournalMigration> WithFutureSteps() {
  std::vector<JournalMigration> steps(JournalMigrations().begin(), JournalMigrations().end());
  const int base = JournalSchemaVersion();
  steps.push_back({base + 1,
                   "ALTER TABLE calls ADD COLUMN note TEXT;"
                   " UPDATE calls SET note = 'was ' || call_key;"});
  steps.push_back({base + 2, "CREATE TABLE tags (call_id INTEGER, tag TEXT);"});
  return steps;
}

TEST(JournalSchemaTest, ANewFileGetsTheWholeSchemaAndIsMarkedAsAJournal) {
  TempJournal journal;
  ASSERT_NE(journal.Open(), nullptr);
  RawFile file(journal.Path());
  EXPECT_EQ(file.Int("PRAGMA user_version"), JournalSchemaVersion());
  EXPECT_EQ(file.Int("PRAGMA application_id"), kJournalApplicationId);
  for (const char* table : {"calls", "missed_calls", "calls_text", "journal_meta"}) {
    const std::string sql =
        std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + table + "'";
    EXPECT_EQ(file.Int(sql.c_str()), 1) << table;
  }
  EXPECT_EQ(file.Text("PRAGMA integrity_check"), "ok");
}

// Every version the program ever wrote is brought up to date with its calls.
TEST(JournalSchemaTest, EveryEarlierVersionIsUpgradedKeepingItsCalls) {
  const std::vector<JournalMigration> steps = WithFutureSteps();
  for (size_t applied = 1; applied < steps.size(); ++applied) {
    SCOPED_TRACE("from version " + std::to_string(applied));
    TempJournal journal;
    {
      SqliteJournalOptions older;
      older.migrations = std::span(steps).first(applied);
      auto store = journal.Open(older);
      ASSERT_NE(store, nullptr);
      ASSERT_TRUE(store->Write(BatchOf({MissedCall(5, kDayStart)})).IsOk());
    }
    SqliteJournalOptions newer;
    newer.migrations = steps;
    auto store = journal.Open(newer);
    ASSERT_NE(store, nullptr);
    RawFile file(journal.Path());
    EXPECT_EQ(file.Int("PRAGMA user_version"), steps.back().toVersion);
    // The column's step ran after the call was written, or before it.
    EXPECT_EQ(file.Text("SELECT note FROM calls"),
              static_cast<int>(applied) <= JournalSchemaVersion() ? "was 5.2.1" : "");
    EXPECT_EQ(file.Int("SELECT count(*) FROM tags"), 0);
    ASSERT_EQ(AllCalls(*store).size(), 1u);
    std::vector<JournalMissedEntry> missed;
    ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
    EXPECT_EQ(missed.size(), 1u);
  }
}

TEST(JournalSchemaTest, AFailingStepLeavesTheFileAsItWas) {
  TempJournal journal;
  {
    auto store = journal.Open();
    ASSERT_TRUE(store->Write(BatchOf({AnsweredCall(1, kDayStart)})).IsOk());
  }
  std::vector<JournalMigration> steps = WithFutureSteps();
  steps[steps.size() - 1].sql = "CREATE TABLE tags (x); THIS IS NOT SQL;";
  SqliteJournalOptions options;
  options.migrations = steps;
  JournalStatus status;
  EXPECT_EQ(SqliteJournalStore::Open(journal.Path(), options, status), nullptr);
  EXPECT_EQ(status.error, JournalError::Other);
  EXPECT_NE(status.message.find("Cannot upgrade the call journal " + journal.Path() +
                                " to version " + std::to_string(steps.back().toVersion) + ":"),
            std::string::npos)
      << status.message;
  RawFile file(journal.Path());
  EXPECT_EQ(file.Int("PRAGMA user_version"), JournalSchemaVersion());
  EXPECT_EQ(file.Int("SELECT count(*) FROM sqlite_master WHERE name = 'tags'"), 0);
  EXPECT_EQ(file.Int("SELECT count(*) FROM pragma_table_info('calls') WHERE name = 'note'"), 0);
  EXPECT_EQ(file.Int("SELECT count(*) FROM calls"), 1);
}

TEST(JournalSchemaTest, AFileOfANewerVersionIsRefusedUntouched) {
  TempJournal journal;
  {
    SqliteJournalOptions newer;
    const std::vector<JournalMigration> steps = WithFutureSteps();
    newer.migrations = steps;
    ASSERT_NE(journal.Open(newer), nullptr);
  }
  const std::string before = ReadFileBytes(journal.Path());
  JournalStatus status;
  EXPECT_EQ(SqliteJournalStore::Open(journal.Path(), {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::NewerSchema);
  EXPECT_EQ(status.message, "The call journal " + journal.Path() +
                                " was written by a newer version of Linnet (journal version " +
                                std::to_string(JournalSchemaVersion() + 2) +
                                "; this version reads up to " +
                                std::to_string(JournalSchemaVersion()) + ").");
  EXPECT_EQ(ReadFileBytes(journal.Path()), before);
}

TEST(JournalSchemaTest, AMissingStepIsAnErrorNotAGuess) {
  TempJournal journal;
  ASSERT_NE(journal.Open(), nullptr);
  std::vector<JournalMigration> steps = WithFutureSteps();
  steps.erase(steps.end() - 2);  // jumps from the current version to the one after next
  SqliteJournalOptions options;
  options.migrations = steps;
  JournalStatus status;
  EXPECT_EQ(SqliteJournalStore::Open(journal.Path(), options, status), nullptr);
  EXPECT_EQ(status.message, "The call journal's upgrade to version " +
                                std::to_string(JournalSchemaVersion() + 1) + " is missing.");
  RawFile file(journal.Path());
  EXPECT_EQ(file.Int("PRAGMA user_version"), JournalSchemaVersion());
}

TEST(JournalSchemaTest, ProgramsOpeningANewFileAtOnceCreateTheSchemaOnce) {
  TempJournal journal;
  constexpr int kPrograms = 4;
  std::vector<JournalStatus> results(kPrograms);
  std::vector<std::thread> threads;
  for (int i = 0; i < kPrograms; ++i) {
    threads.emplace_back([&, i] {
      auto store = SqliteJournalStore::Open(journal.Path(), {}, results[static_cast<size_t>(i)]);
      if (store) {
        results[static_cast<size_t>(i)] = store->Write(BatchOf({AnsweredCall(1, kDayStart)}));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const JournalStatus& status : results) EXPECT_TRUE(status.IsOk()) << status.message;
  RawFile file(journal.Path());
  EXPECT_EQ(file.Int("PRAGMA user_version"), JournalSchemaVersion());
  EXPECT_EQ(file.Int("SELECT count(*) FROM calls"), 1);
}

}  // namespace
}  // namespace linnet
