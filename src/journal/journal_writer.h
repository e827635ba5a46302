#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "journal/journal_store.h"
#include "journal/journal_time.h"

// Records finished calls and handled marks without delaying the caller: the
// program's thread only queues them; a worker thread of the writer opens the
// store and writes what has gathered in one transaction per batch, at most
// `batchDelay` after the first of them. A crash of the program loses what was
// still queued, never what was written.
//
// When the journal cannot be written (no permission, a full disk, a damaged
// file) the writer tells its listener once, keeps every item in memory in
// order and tries again every `retryInterval`, opening the store afresh; when
// a try succeeds it tells the listener again, with an ok status. It also
// prunes the journal to its retention once a day.
namespace linnet {

struct JournalWriterOptions {
  std::chrono::milliseconds batchDelay{200};
  std::chrono::milliseconds retryInterval{30000};
  size_t maxBatch = 2000;  // items per transaction
  // Items kept while the journal cannot be written; beyond it the oldest go.
  size_t maxHeld = 100000;
  int retentionDays = 365;                              // 0 keeps every call
  std::function<int64_t()> nowUtcMs = JournalNowUtcMs;  // the wall clock pruning goes by
};

// Opens the store, on the writer's thread; null with `status` set when it cannot.
using JournalStoreOpener = std::function<std::unique_ptr<JournalStore>(JournalStatus& status)>;

// Called on the writer's thread, never while closing: a failure when writing
// starts to fail, an ok status when it works again.
using JournalStatusListener = std::function<void(const JournalStatus& status)>;

class JournalWriter {
 public:
  JournalWriter(JournalStoreOpener opener, JournalWriterOptions options,
                JournalStatusListener listener);
  ~JournalWriter();  // Close()
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  void Record(JournalCall call);
  void SetHandled(std::vector<JournalMissedRef> refs, JournalHandledMark mark);

  // Writes now what was recorded before the call, retrying at once after a
  // failure, and waits for the try (and a prune that is due). True when none
  // of it is still waiting. Not from the listener.
  bool Flush();

  // One last try to write what is left, then stops the thread. Returns how
  // many items could not be written. Later items are dropped.
  size_t Close();

  // Items recorded but not written yet (queued, or held after a failure).
  size_t Pending() const;
  // Items given up: beyond maxHeld, or recorded after Close.
  size_t Dropped() const;
  // The outcome of the last try to open or write.
  JournalStatus Status() const;

 private:
  using Item = std::variant<JournalCall, JournalMarkRequest>;
  using Clock = std::chrono::steady_clock;

  void Enqueue(Item item);
  void Run();
  // Writes every queued item, batch by batch, until done or a batch fails.
  // Called with the lock held; releases it while writing.
  void Attempt(std::unique_lock<std::mutex>& lock, bool report);
  bool EnsureStore(JournalStatus& status);
  void PruneIfDue(std::unique_lock<std::mutex>& lock);
  void TrimHeld();
  void Report(std::unique_lock<std::mutex>& lock, const JournalStatus& status);

  JournalStoreOpener opener_;
  JournalWriterOptions options_;
  JournalStatusListener listener_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable attempted_;
  std::deque<Item> queue_;
  uint64_t enqueuedCount_ = 0;  // items ever queued
  uint64_t removedCount_ = 0;   // ... of which written or dropped, in order
  uint64_t flushesAsked_ = 0;   // Flush calls ...
  uint64_t flushesServed_ = 0;  // ... and how many of them a try has answered
  size_t inFlight_ = 0;         // taken out of the queue for the running write
  size_t dropped_ = 0;
  Clock::time_point batchStarted_;
  Clock::time_point retryAt_;
  bool failing_ = false;
  bool stopping_ = false;
  bool closed_ = false;
  JournalStatus status_;

  // The worker's own.
  std::unique_ptr<JournalStore> store_;
  int64_t lastPruneCheck_ = 0;
  std::thread worker_;
};

}  // namespace linnet
