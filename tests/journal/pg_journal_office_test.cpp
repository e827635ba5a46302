// Several desks and a recorder on one office journal: the same calls once,
// handled marks seen everywhere, nothing lost while the server is away.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "journal/journal_fixture.h"
#include "journal/journal_open.h"
#include "journal/journal_writer.h"
#include "journal/pg_journal_store.h"
#include "journal/pg_test_database.h"

namespace linnet {
namespace {

using namespace linnet::testing;
using namespace std::chrono_literals;

// Runs each test against the PostgreSQL database that PgDatabaseTest provides in conninfo.
// OpenStore records a failed open as a test failure but returns null instead of stopping, so
// callers check the pointer.
class PgOfficeTest : public PgDatabaseTest {
 protected:
  std::unique_ptr<PgJournalStore> OpenStore() {
    JournalStatus status;
    auto store = PgJournalStore::Open(conninfo, {}, status);
    EXPECT_TRUE(status.IsOk()) << status.message;
    return store;
  }

  // Takes what a watcher has, waiting for its socket up to `patience` (a
  // bound for a broken run; a change normally arrives within milliseconds).
  std::vector<JournalChange> Await(JournalStore& watcher, size_t wanted,
                                   std::chrono::milliseconds patience = 10s) {
    std::vector<JournalChange> all;
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    // Waits up to 100 ms for the socket to become readable, then drains PollChanges. When the
    // descriptor is negative it skips the wait and polls again at once, until patience runs out.
    while (all.size() < wanted && std::chrono::steady_clock::now() < giveUp) {
      pollfd socket{watcher.ChangeDescriptor(), POLLIN, 0};
      if (socket.fd >= 0) poll(&socket, 1, 100);
      std::vector<JournalChange> changes;
      JournalStatus status = watcher.PollChanges(changes);
      EXPECT_TRUE(status.IsOk()) << status.message;
      all.insert(all.end(), changes.begin(), changes.end());
    }
    return all;
  }
};

// Two desks and a recorder see the same calls end and record each, with the
// start each of them saw, in their own order and at the same moments.
TEST_F(PgOfficeTest, TwoDesksAndARecorderWritingTheSameCallsMakeOneRowEach) {
  // Each of the three writers writes all 240 calls, so every call reaches the store three times.
  constexpr uint32_t kCalls = 240;
  constexpr int kWriters = 3;
  std::vector<std::unique_ptr<PgJournalStore>> stores;
  for (int i = 0; i < kWriters; ++i) stores.push_back(OpenStore());
  ASSERT_TRUE(stores.back());
  std::vector<JournalStatus> results(kWriters);
  std::vector<JournalWriteCounts> totals(kWriters);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      // The recorder writes longer batches, each backwards; each desk saw the
      // start a little apart.
      const uint32_t size = w == 2 ? 60 : 4;
      for (uint32_t first = 0; first < kCalls; first += size) {
        JournalBatch batch;
        for (uint32_t k = 0; k < size; ++k) {
          // The recorder reverses each batch: with first = 0 and size 60 it writes ids 59 down to
          // 0.
          const uint32_t id = w == 2 ? first + size - 1 - k : first + k;
          JournalCall call = id % 3 == 0 ? MissedCall(id, kDayStart + id * kMinute)
                                         : AnsweredCall(id, kDayStart + id * kMinute);
          // Shifts the start by -2500, 0 and +2500 ms for writers 0, 1 and 2. The store must still
          // treat the three copies as one call.
          call.startUtcMs += w * 2500 - 2500;
          batch.calls.push_back(call);
        }
        JournalWriteCounts counts;
        JournalStatus status = stores[static_cast<size_t>(w)]->Write(batch, &counts);
        if (!status.IsOk()) {
          // Each thread writes only its own slot, so results and totals need no lock. A thread
          // stops at its first failure.
          results[static_cast<size_t>(w)] = status;
          return;
        }
        totals[static_cast<size_t>(w)].callsAdded += counts.callsAdded;
        totals[static_cast<size_t>(w)].callsAlreadyThere += counts.callsAlreadyThere;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const JournalStatus& status : results) EXPECT_TRUE(status.IsOk()) << status.message;
  int64_t added = 0;
  for (const JournalWriteCounts& counts : totals) {
    added += counts.callsAdded;
    // For each writer, calls added plus calls already there must equal 240.
    EXPECT_EQ(counts.callsAdded + counts.callsAlreadyThere, kCalls);
  }
  // Across all writers exactly 240 calls were added, so each call was added once and found already
  // there twice.
  EXPECT_EQ(added, kCalls);
  std::vector<JournalEntry> rows = AllCalls(*stores[0]);
  ASSERT_EQ(rows.size(), kCalls);
  std::set<uint32_t> keys;
  for (const JournalEntry& row : rows) {
    keys.insert(row.idFirst);
    // Only ids divisible by 3 were written as missed calls.
    EXPECT_EQ(row.missedCount, row.idFirst % 3 == 0 ? 1 : 0) << row.idFirst;
  }
  EXPECT_EQ(keys.size(), kCalls);
}

TEST_F(PgOfficeTest, AHandledMarkAtOneDeskReachesTheOtherWithWhoAndWhen) {
  auto deskA = OpenStore();
  auto deskB = OpenStore();
  ASSERT_TRUE(deskA && deskB);
  std::vector<JournalChange> changes;
  ASSERT_TRUE(deskB->PollChanges(changes).IsOk());  // starts listening
  EXPECT_TRUE(changes.empty());
  // After that first PollChanges a descriptor exists that Await can wait on.
  EXPECT_GE(deskB->ChangeDescriptor(), 0);

  const JournalCall call = MissedCall(12, kDayStart);
  ASSERT_TRUE(deskA->Write(BatchOf({call})).IsOk());
  changes = Await(*deskB, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, JournalChangeKind::Calls);

  // Desk B saw the call begin two seconds later than desk A did.
  JournalMissedRef seenAtB = RefOf(call);
  // B's reference starts 2000 ms later. JournalSameMissedRow must still match it, while the change
  // carries A's start, kDayStart.
  seenAtB.startUtcMs += 2000;
  JournalBatch mark;
  // The name holds a tab and a non-ASCII letter, to check that it arrives byte for byte.
  mark.marks.push_back({{RefOf(call)}, {true, kDayStart + kHour, "anna\tm\u00fcller"}});
  ASSERT_TRUE(deskA->Write(mark).IsOk());
  changes = Await(*deskB, 1);
  ASSERT_EQ(changes.size(), 1u);
  const JournalChange& change = changes[0];
  EXPECT_EQ(change.kind, JournalChangeKind::Handled);
  EXPECT_TRUE(JournalSameMissedRow(change.ref, seenAtB));
  EXPECT_EQ(change.ref.startUtcMs, kDayStart);
  EXPECT_EQ(change.ref.direction, JournalDirection::In);
  EXPECT_TRUE(change.mark.handled);
  EXPECT_EQ(change.mark.atUtcMs, kDayStart + kHour);
  EXPECT_EQ(change.mark.by, "anna\tm\u00fcller");
  EXPECT_GT(change.callId, 0);

  // Not handled again, from the history by the call's id.
  const int64_t id = change.callId;
  // Marks by database id, taken from the change, rather than by a call reference.
  ASSERT_TRUE(deskA->SetHandled(std::span(&id, 1), {false, kDayStart + 2 * kHour, "bernd"}).IsOk());
  changes = Await(*deskB, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, JournalChangeKind::Handled);
  EXPECT_FALSE(changes[0].mark.handled);
  // The start-up list of a desk that comes later comes from the shared journal.
  std::vector<JournalMissedEntry> missed;
  // After the unmark the call is unhandled again, so the list read from the shared journal holds
  // it.
  ASSERT_TRUE(deskB->UnhandledMissed(0, missed).IsOk());
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_TRUE(JournalSameMissedRow(missed[0].Ref(), seenAtB));
}

TEST_F(PgOfficeTest, AWatcherThatLostTheServerSaysSoAndAnythingOnceItIsBack) {
  PgJournalOptions options;
  // Zero interval: every PollChanges after the loss tries to reconnect at once.
  options.reconnectInterval = 0ms;
  JournalStatus status;
  auto watcher = PgJournalStore::Open(conninfo, options, status);
  ASSERT_NE(watcher, nullptr) << status.message;
  std::vector<JournalChange> changes;
  ASSERT_TRUE(watcher->PollChanges(changes).IsOk());
  const int socket = watcher->ChangeDescriptor();
  ASSERT_GE(socket, 0);
  ASSERT_TRUE(server->Stop());
  // The cut makes the socket readable (the server's last words, then its end).
  for (int i = 0; i < 20 && status.IsOk(); ++i) {
    pollfd cut{socket, POLLIN, 0};
    poll(&cut, 1, 500);
    // Up to 20 tries of 500 ms each, until PollChanges reports the loss.
    status = watcher->PollChanges(changes);
  }
  EXPECT_EQ(status.error, JournalError::Unreachable) << status.message;
  EXPECT_TRUE(changes.empty());
  status = watcher->PollChanges(changes);  // tries to connect again: still away
  EXPECT_EQ(status.error, JournalError::Unreachable) << status.message;
  // -1 while disconnected, so a caller has no socket to wait on.
  EXPECT_EQ(watcher->ChangeDescriptor(), -1);
  std::string whyNot;
  ASSERT_TRUE(server->Start(whyNot)) << whyNot;
  status = watcher->PollChanges(changes);
  ASSERT_TRUE(status.IsOk()) << status.message;
  ASSERT_EQ(changes.size(), 1u);
  // A single Anything change after reconnecting, rather than specific ones, since nothing could be
  // heard while the server was away.
  EXPECT_EQ(changes[0].kind, JournalChangeKind::Anything);
  EXPECT_GE(watcher->ChangeDescriptor(), 0);
  // And it listens again.
  auto desk = OpenStore();
  ASSERT_TRUE(desk->Write(BatchOf({AnsweredCall(1, kDayStart)})).IsOk());
  changes = Await(*watcher, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, JournalChangeKind::Calls);
}

// The server stops while calls end and marks are made; they wait in each
// desk's spool and reach the server in order once it is back.
TEST_F(PgOfficeTest, NothingIsLostWhileTheServerIsAwayAndTheOrderIsKept) {
  TempJournal folder;
  std::mutex mutex;
  std::vector<std::string> heard;
  JournalOpenOptions options;
  // The spool file lives in the test's temporary folder.
  options.spoolPath = (folder.Folder() / "office-spool-window.sqlite3").string();
  options.spool.retryInterval = 1h;  // only ReplayNow tries: a virtual minute or an hour alike
  options.spoolListener = [&](const JournalSpoolState& state) {
    std::lock_guard lock(mutex);
    heard.push_back(state.server.IsOk() ? "ok" : JournalSpoolStatusText(state));
  };
  JournalStatus status;
  std::unique_ptr<JournalStore> opened = JournalOpenStore(conninfo, options, status);
  ASSERT_NE(opened, nullptr) << status.message;
  // With a spoolPath set, JournalOpenStore returns a SpooledJournalStore; the cast is checked
  // before use.
  auto* desk = dynamic_cast<SpooledJournalStore*>(opened.get());
  ASSERT_NE(desk, nullptr);
  ASSERT_TRUE(desk->Write(BatchOf({AnsweredCall(1, kDayStart)})).IsOk());
  // Replays the write to the running server, so nothing waits.
  desk->ReplayNow();
  EXPECT_EQ(desk->State().callsWaiting, 0);

  ASSERT_TRUE(server->Stop());
  const JournalCall missed = MissedCall(3, kDayStart + 3 * kMinute);
  const JournalCall earlier = MissedCall(2, kDayStart + 2 * kMinute);
  std::vector<JournalBatch> batches = {BatchOf({earlier}), BatchOf({missed}),
                                       BatchOf({AnsweredCall(4, kDayStart + 4 * kMinute)})};
  // The batches hold calls 2, 3 and 4 with a mark on 3, then a mark and an unmark on 2, then call
  // 5: four calls and three marks wait.
  batches[2].marks.push_back({{RefOf(missed)}, {true, kDayStart + kHour, "anna"}});
  batches.push_back({});
  batches.back().marks.push_back({{RefOf(earlier)}, {true, kDayStart + kHour, "anna"}});
  batches.back().marks.push_back({{RefOf(earlier)}, {false, kDayStart + kHour, "anna"}});
  batches.push_back(BatchOf({AnsweredCall(5, kDayStart + 5 * kMinute)}));
  for (const JournalBatch& batch : batches) {
    ASSERT_TRUE(desk->Write(batch).IsOk());
    desk->ReplayNow();
  }
  JournalSpoolState state = desk->State();
  EXPECT_EQ(state.server.error, JournalError::Unreachable);
  EXPECT_EQ(state.callsWaiting, 4);
  // The status text counts waiting calls, with an em dash before the count.
  EXPECT_EQ(JournalSpoolStatusText(state),
            "Journal: office server unreachable \u2014 4 calls waiting");
  EXPECT_NE(
      state.server.message.find("The office journal server " + conninfo + " cannot be reached: "),
      std::string::npos)
      << state.server.message;

  std::string whyNot;
  ASSERT_TRUE(server->Start(whyNot)) << whyNot;
  desk->ReplayNow();
  state = desk->State();
  EXPECT_TRUE(state.server.IsOk()) << state.server.message;
  EXPECT_EQ(state.callsWaiting, 0);
  {
    std::lock_guard lock(mutex);
    ASSERT_GE(heard.size(), 2u);
    // The first report comes after the first failed replay, with one call waiting. Later reports
    // follow the count as it grows.
    EXPECT_EQ(heard.front(), "Journal: office server unreachable \u2014 1 call waiting");
    EXPECT_EQ(heard.back(), "ok");
    // One failure told, then only the count as it changed.
    for (size_t i = 0; i + 1 < heard.size(); ++i) {
      EXPECT_EQ(heard[i].rfind("Journal: office server unreachable", 0), 0u) << heard[i];
    }
  }
  auto check = OpenStore();
  std::vector<JournalEntry> rows = AllCalls(*check);
  ASSERT_EQ(rows.size(), 5u);
  // Newest first; the ids follow the order the calls were recorded in.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].idFirst, 5 - i);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i].id, rows[i - 1].id);
  EXPECT_EQ(rows[2].unhandledCount, 0);  // call 3: handled
  EXPECT_EQ(rows[2].handledBy, "anna");
  EXPECT_EQ(rows[3].unhandledCount, 1);  // call 2: handled, then not
}

TEST_F(PgOfficeTest, AWrongPasswordIsOneClearMessageAndTheCallsWaitForTheRightOne) {
  // A role that can log in and, after the grant, create in and connect to the test database.
  ASSERT_EQ(server->Run("CREATE ROLE desk LOGIN PASSWORD 'right'"), "");
  ASSERT_EQ(server->Run("GRANT CREATE, CONNECT ON DATABASE " + database + " TO desk"), "");
  TempJournal folder;
  const std::filesystem::path passwords = folder.Folder() / "pgpass";
  const auto writePassword = [&](const std::string& password) {
    // libpq password file line: host, port, any database, user, password. It is set to owner-only
    // because libpq ignores password files that others can read.
    std::ofstream(passwords) << "127.0.0.1:" << server->Port() << ":*:desk:" << password << "\n";
    std::filesystem::permissions(
        passwords, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  };
  writePassword("wrong");
  setenv("PGPASSFILE", passwords.c_str(), 1);
  const std::string uri =
      "postgresql://desk@127.0.0.1:" + std::to_string(server->Port()) + "/" + database;

  JournalStatus status;
  EXPECT_EQ(PgJournalStore::Open(uri, {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::Refused);
  EXPECT_EQ(status.message, "The office journal server " + uri +
                                " refused the connection: password authentication failed for "
                                "user \"desk\".");

  // Through a desk's spool: told once, however many calls come.
  std::vector<JournalSpoolState> heard;
  std::mutex mutex;
  JournalOpenOptions options;
  options.spoolPath = (folder.Folder() / "spool.sqlite3").string();
  options.spool.retryInterval = 1h;
  options.spoolListener = [&](const JournalSpoolState& state) {
    std::lock_guard lock(mutex);
    heard.push_back(state);
  };
  auto opened = JournalOpenStore(uri, options, status);
  ASSERT_NE(opened, nullptr) << status.message;
  auto* desk = dynamic_cast<SpooledJournalStore*>(opened.get());
  desk->ReplayNow();  // told at start, before any call
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(desk->Write(BatchOf({AnsweredCall(i, kDayStart)})).IsOk());
    desk->ReplayNow();
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(heard.empty());
    int failures = 0;
    JournalError last = JournalError::None;
    for (const JournalSpoolState& state : heard) {
      // Counts changes of error kind: exactly one, from None to Refused, however many replays
      // failed.
      if (state.server.error != last) ++failures;
      last = state.server.error;
      EXPECT_EQ(state.server.error, JournalError::Refused);
    }
    EXPECT_EQ(failures, 1);
    // All three calls stay waiting in the spool while the password is refused.
    EXPECT_EQ(heard.back().callsWaiting, 3);
  }
  writePassword("right");
  // The next replay reads the rewritten file, connects and sends the three calls.
  desk->ReplayNow();
  EXPECT_TRUE(desk->State().server.IsOk()) << desk->State().server.message;
  unsetenv("PGPASSFILE");
  auto check = OpenStore();
  EXPECT_EQ(AllCalls(*check).size(), 3u);
}

TEST_F(PgOfficeTest, ARoleWithoutTheRightToCreateIsRefusedInOneSentence) {
  // The role can log in but is given no right to create anything.
  ASSERT_EQ(server->Run("CREATE ROLE visitor LOGIN PASSWORD 'v'"), "");
  TempJournal folder;
  const std::filesystem::path passwords = folder.Folder() / "pgpass";
  std::ofstream(passwords) << "*:*:*:visitor:v\n";
  std::filesystem::permissions(passwords, std::filesystem::perms::owner_read);
  setenv("PGPASSFILE", passwords.c_str(), 1);
  const std::string location =
      "host=127.0.0.1 port=" + std::to_string(server->Port()) + " user=visitor dbname=" + database;
  JournalStatus status;
  EXPECT_EQ(PgJournalStore::Open(location, {}, status), nullptr);
  // Unset right after Open, so no later connection in this process reads this file.
  unsetenv("PGPASSFILE");
  EXPECT_EQ(status.error, JournalError::Refused);
  EXPECT_EQ(status.message, "Cannot create the office journal " + location +
                                ": permission denied for database " + database + ".");
}

}  // namespace
}  // namespace linnet
