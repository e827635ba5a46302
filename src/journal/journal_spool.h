#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "journal/journal_store.h"
#include "journal/journal_writer.h"

// Never losing a call while the office's journal server is away: what a
// program records goes first into a local SQLite file, the spool, and from
// there, in the order it came, to the server, at once while the server
// answers and as soon as it answers again. The spool survives the program:
// what a crash or a stop left in it goes to the server after the next start.
namespace linnet {

// Kept in the spool, in order; one item is a call or a handled mark.
class JournalSpool {
 public:
  // Opens (or creates, private to the user) the spool at `path` and takes it
  // for this program alone: a spool another program holds is Busy.
  static std::unique_ptr<JournalSpool> Open(const std::string& path, JournalStatus& status);
  ~JournalSpool();
  JournalSpool(const JournalSpool&) = delete;
  JournalSpool& operator=(const JournalSpool&) = delete;

  const std::string& Location() const { return path_; }

  // Keeps the batch's calls, then its marks, in one transaction.
  JournalStatus Append(const JournalBatch& batch);
  // The oldest items, at most `limit`, as one batch; `last` is what to
  // Remove once the batch is written (0 when the spool is empty). An item
  // that cannot be read back (a damaged file) is skipped and counted.
  JournalStatus Peek(size_t limit, JournalBatch& batch, int64_t& last,
                     int64_t* unreadable = nullptr);
  // Removes the items up to `last`.
  JournalStatus Remove(int64_t last);
  // What waits: calls, and items of every kind.
  JournalStatus Waiting(int64_t& calls, int64_t& items);

 private:
  struct Database;
  JournalSpool(std::string path, std::unique_ptr<Database> db, int lockFd);

  std::string path_;
  std::unique_ptr<Database> db_;
  int lockFd_ = -1;
};

// The items' bytes in the spool, for the spool and its tests.
std::string JournalEncodeCall(const JournalCall& call);
std::string JournalEncodeMarks(const JournalMarkRequest& marks);
bool JournalDecodeCall(std::string_view bytes, JournalCall& call);
bool JournalDecodeMarks(std::string_view bytes, JournalMarkRequest& marks);

struct JournalSpoolOptions {
  // While the server cannot be written, how often to try again.
  std::chrono::milliseconds retryInterval{10000};
  size_t replayBatch = 200;  // items per transaction on the server
};

// What a window's status bar and a recorder's log show of the office journal.
struct JournalSpoolState {
  JournalStatus server;      // ok, or why the server cannot be written now
  int64_t callsWaiting = 0;  // calls in the spool, not on the server yet
};

// "Journal: office server unreachable — 3 calls waiting" (and the like for a
// server that refuses us); empty while the server takes every call.
std::string JournalSpoolStatusText(const JournalSpoolState& state);

// Called on the spool's own thread: when the server's status changes, and
// while it cannot be written, when the number of calls waiting changes (last
// with 0 once the spool is empty again). A program shows one message for
// each new failure (a change of `server.error`), and the text above.
using JournalSpoolListener = std::function<void(const JournalSpoolState& state)>;

// The office journal of a program that records: writes go to the spool and
// a thread of its own takes them to the server (its own connection, opened
// by `server`); reads go to the server on the caller's thread (a connection
// of their own, opened when first needed). Write fails only when the spool
// cannot be written.
class SpooledJournalStore final : public JournalStore {
 public:
  static std::unique_ptr<SpooledJournalStore> Open(JournalStoreOpener server, std::string location,
                                                   const std::string& spoolPath,
                                                   JournalSpoolOptions options,
                                                   JournalSpoolListener listener,
                                                   JournalStatus& status);
  // Stops the thread after one last round while the server answers; what is
  // left stays in the spool for the next start.
  ~SpooledJournalStore() override;
  SpooledJournalStore(const SpooledJournalStore&) = delete;
  SpooledJournalStore& operator=(const SpooledJournalStore&) = delete;

  // A round of replay now, whatever the retry interval says, waited for.
  void ReplayNow();
  JournalSpoolState State() const;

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
  JournalStatus PollChanges(std::vector<JournalChange>& changes) override;
  int ChangeDescriptor() const override;

 private:
  using Clock = std::chrono::steady_clock;

  SpooledJournalStore(JournalStoreOpener server, std::string location,
                      std::unique_ptr<JournalSpool> spool, JournalSpoolOptions options,
                      JournalSpoolListener listener);
  void Run();
  // Replays until the spool is empty or the server fails; true when empty.
  bool Drain();
  void Publish(const JournalStatus& server);
  // The caller's connection to the server; null with `status` set when there is none.
  JournalStore* Reader(JournalStatus& status);
  template <typename Call>
  JournalStatus Read(Call call);

  JournalStoreOpener opener_;
  std::string location_;
  JournalSpoolOptions options_;
  JournalSpoolListener listener_;

  std::mutex spoolMutex_;  // the spool file is the caller's and the thread's
  std::unique_ptr<JournalSpool> spool_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable attempted_;
  bool stopping_ = false;
  bool pending_ = true;  // the spool may hold what the server has not seen
  bool failing_ = false;
  Clock::time_point retryAt_{};
  uint64_t triesAsked_ = 0;
  uint64_t triesServed_ = 0;
  JournalSpoolState state_;
  JournalSpoolState reported_;

  std::unique_ptr<JournalStore> server_;  // the thread's
  bool connectedOnce_ = false;
  std::unique_ptr<JournalStore> reader_;  // the caller's
  std::thread thread_;
};

}  // namespace linnet
