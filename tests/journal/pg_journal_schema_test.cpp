/*
 * Tests how PgJournalStore sets up the database schema from the migration list it is given:
 * creating it in an empty database, creating nothing when createIfMissing is false, upgrading from
 * each earlier version, rolling back a failing step, and refusing a newer or foreign schema. It
 * also tests creation when several desks open at once. WithFutureSteps adds two steps past
 * PgJournalSchemaVersion, so upgrades beyond the program's own version can be run. Value reads the
 * outcome on a fresh libpq connection, apart from the store under test.
 */
#include "journal/pg_journal_schema.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "journal/journal_fixture.h"
#include "journal/pg_journal_store.h"
#include "journal/pg_journal_util.h"
#include "journal/pg_test_database.h"

namespace linnet {
namespace {

using namespace linnet::testing;

// The program's migrations followed by two of a future version: a column
// added and filled from the old data, then a table.
std::vector<PgJournalMigration> WithFutureSteps() {
  // Copies the program's steps in order; the added ones become versions base + 1 and base + 2.
  std::vector<PgJournalMigration> steps(PgJournalMigrations().begin(), PgJournalMigrations().end());
  const int base = PgJournalSchemaVersion();
  // The note column is filled only for rows that exist when this step runs.
  steps.push_back({base + 1,
                   "ALTER TABLE calls ADD COLUMN note text;"
                   " UPDATE calls SET note = 'was ' || call_key;"});
  steps.push_back({base + 2, "CREATE TABLE tags (call_id bigint, tag text);"});
  return steps;
}

class PgJournalSchemaTest : public PgDatabaseTest {
 protected:
  // The span goes into the options as given, so the vector it views must stay alive while Open
  // runs.
  std::unique_ptr<PgJournalStore> Open(std::span<const PgJournalMigration> migrations,
                                       JournalStatus& status, bool create = true) {
    PgJournalOptions options;
    options.migrations = migrations;
    options.createIfMissing = create;
    return PgJournalStore::Open(conninfo, options, status);
  }

  // One value from the database, as text; "error: ..." when the query fails.
  std::string Value(const std::string& sql) {
    // A new connection for each query, closed afterwards. A query that succeeds but returns no row
    // or several rows also yields "error: ", followed by whatever message the connection holds.
    PGconn* connection = PQconnectdb(conninfo.c_str());
    pg::Result result = pg::Exec(connection, sql);
    std::string value = pg::Succeeded(result.get()) && PQntuples(result.get()) == 1
                            ? pg::Text(result.get(), 0, 0)
                            : "error: " + std::string(PQerrorMessage(connection));
    PQfinish(connection);
    return value;
  }
};

TEST_F(PgJournalSchemaTest, AnEmptyDatabaseGetsTheWholeSchemaMarkedWithItsVersion) {
  JournalStatus status;
  ASSERT_NE(Open(PgJournalMigrations(), status), nullptr) << status.message;
  EXPECT_EQ(Value("SELECT value FROM linnet.journal_meta WHERE name = 'schema_version'"),
            std::to_string(PgJournalSchemaVersion()));
  EXPECT_EQ(Value("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables"
                  " WHERE schemaname = 'linnet'"),
            "calls,journal_meta,missed_calls");
  // All three named indexes must exist.
  EXPECT_EQ(Value("SELECT count(*) FROM pg_indexes WHERE schemaname = 'linnet'"
                  " AND indexname IN ('calls_search', 'calls_recorded_once', 'calls_start')"),
            "3");
}

TEST_F(PgJournalSchemaTest, ReadingOnlyCreatesNothing) {
  JournalStatus status;
  EXPECT_EQ(Open(PgJournalMigrations(), status, false), nullptr);
  EXPECT_EQ(status.error, JournalError::NotFound);
  EXPECT_EQ(status.message, "There is no call journal in the database " + conninfo + ".");
  // Not even the schema linnet was created.
  EXPECT_EQ(Value("SELECT count(*) FROM pg_namespace WHERE nspname = 'linnet'"), "0");
}

TEST_F(PgJournalSchemaTest, EveryEarlierVersionIsUpgradedKeepingItsCalls) {
  const std::vector<PgJournalMigration> steps = WithFutureSteps();
  // Starts from each proper prefix of the steps, from one step up to all but the last, each time
  // in a new database.
  for (size_t applied = 1; applied < steps.size(); ++applied) {
    SCOPED_TRACE("from version " + std::to_string(applied));
    conninfo = server->NewDatabase();
    JournalStatus status;
    {
      auto older = Open(std::span(steps).first(applied), status);
      ASSERT_NE(older, nullptr) << status.message;
      ASSERT_TRUE(older->Write(BatchOf({MissedCall(5, kDayStart)})).IsOk());
    }
    auto store = Open(steps, status);
    ASSERT_NE(store, nullptr) << status.message;
    EXPECT_EQ(Value("SELECT value FROM linnet.journal_meta WHERE name = 'schema_version'"),
              std::to_string(steps.back().toVersion));
    EXPECT_EQ(Value("SELECT coalesce(note, '') FROM linnet.calls"),
              static_cast<int>(applied) <= PgJournalSchemaVersion() ? "was 5.2.1" : "");
    EXPECT_EQ(Value("SELECT count(*) FROM linnet.tags"), "0");
    std::vector<JournalMissedEntry> missed;
    ASSERT_TRUE(store->UnhandledMissed(0, missed).IsOk());
    EXPECT_EQ(missed.size(), 1u);
  }
}

TEST_F(PgJournalSchemaTest, AFailingStepLeavesTheJournalAsItWas) {
  JournalStatus status;
  {
    auto store = Open(PgJournalMigrations(), status);
    ASSERT_NE(store, nullptr) << status.message;
    ASSERT_TRUE(store->Write(BatchOf({AnsweredCall(1, kDayStart)})).IsOk());
  }
  std::vector<PgJournalMigration> steps = WithFutureSteps();
  // The last step creates a table and then fails, to show that the part before the error is undone
  // too.
  steps.back().sql = "CREATE TABLE tags (x int); THIS IS NOT SQL;";
  EXPECT_EQ(Open(steps, status), nullptr);
  EXPECT_EQ(status.error, JournalError::Other);
  // rfind at position 0 checks that the message starts with this prefix.
  EXPECT_EQ(status.message.rfind("Cannot upgrade the office journal " + conninfo + " to version " +
                                     std::to_string(steps.back().toVersion) + ": syntax error",
                                 0),
            0u)
      << status.message;
  // The version, the note column from step base + 1 and the table are all back as they were, so
  // the whole upgrade ran as one unit; the call survives.
  EXPECT_EQ(Value("SELECT value FROM linnet.journal_meta WHERE name = 'schema_version'"),
            std::to_string(PgJournalSchemaVersion()));
  EXPECT_EQ(Value("SELECT count(*) FROM pg_tables WHERE tablename = 'tags'"), "0");
  EXPECT_EQ(Value("SELECT count(*) FROM information_schema.columns WHERE column_name = 'note'"),
            "0");
  EXPECT_EQ(Value("SELECT count(*) FROM linnet.calls"), "1");
}

TEST_F(PgJournalSchemaTest, AJournalOfANewerVersionIsRefusedUntouched) {
  JournalStatus status;
  const std::vector<PgJournalMigration> steps = WithFutureSteps();
  ASSERT_NE(Open(steps, status), nullptr) << status.message;
  // The journal is now at base + 2, beyond what the program's own list reaches.
  EXPECT_EQ(Open(PgJournalMigrations(), status), nullptr);
  EXPECT_EQ(status.error, JournalError::NewerSchema);
  EXPECT_EQ(status.message, "The office journal " + conninfo +
                                " was written by a newer version of Linnet (journal version " +
                                std::to_string(PgJournalSchemaVersion() + 2) +
                                "; this version reads up to " +
                                std::to_string(PgJournalSchemaVersion()) + ").");
  EXPECT_EQ(Value("SELECT value FROM linnet.journal_meta WHERE name = 'schema_version'"),
            std::to_string(PgJournalSchemaVersion() + 2));
}

TEST_F(PgJournalSchemaTest, ASchemaOfTheSameNameThatHoldsSomethingElseIsLeftAlone) {
  // A foreign schema of the same name, holding one unrelated table.
  ASSERT_EQ(server->Run("CREATE SCHEMA linnet; CREATE TABLE linnet.things (x int);", database), "");
  JournalStatus status;
  EXPECT_EQ(Open(PgJournalMigrations(), status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotAJournal);
  EXPECT_EQ(status.message, "The database " + conninfo +
                                " holds a schema \"linnet\" that is not a Linnet call journal.");
  EXPECT_EQ(Value("SELECT count(*) FROM pg_tables WHERE schemaname = 'linnet'"), "1");
}

// Four threads open one empty database at the same moment and each writes the same call.
TEST_F(PgJournalSchemaTest, DesksConnectingAtOnceToAnEmptyDatabaseCreateTheSchemaOnce) {
  constexpr int kDesks = 4;
  std::vector<JournalStatus> results(kDesks);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDesks; ++i) {
    threads.emplace_back([&, i] {
      auto store = Open(PgJournalMigrations(), results[static_cast<size_t>(i)]);
      if (store) {
        results[static_cast<size_t>(i)] = store->Write(BatchOf({AnsweredCall(1, kDayStart)}));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const JournalStatus& status : results) EXPECT_TRUE(status.IsOk()) << status.message;
  // All four opens succeeded and the four writes of the call made one row.
  EXPECT_EQ(Value("SELECT count(*) FROM linnet.calls"), "1");
}

}  // namespace
}  // namespace linnet
