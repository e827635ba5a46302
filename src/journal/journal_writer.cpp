/*
 * Queues finished calls and handled marks on the caller's thread and writes them from one worker
 * thread that owns the store. Enqueue, Flush and Close share the queue, counters and flags under
 * mutex_. The worker's Run loop waits on wake_ for the batch delay, a retry time, a flush request
 * or stopping, and Attempt drains the queue in batches of at most maxBatch, releasing the lock
 * while it opens the store or writes. A failed batch goes back to the front of the queue, the
 * store is dropped and a retry is timed. Flush compares enqueuedCount_ with removedCount_, and
 * Close makes one last try before joining the worker.
 */
#include "journal/journal_writer.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace linnet {

namespace {

constexpr int64_t kPruneCheckMs = 3600000;  // the store itself prunes at most once a day

}  // namespace

JournalWriter::JournalWriter(JournalStoreOpener opener, JournalWriterOptions options,
                             JournalStatusListener listener)
    : opener_(std::move(opener)), options_(std::move(options)), listener_(std::move(listener)) {
  if (!options_.nowUtcMs) options_.nowUtcMs = JournalNowUtcMs;
  // With 0, a pass would take no item and never empty the queue.
  options_.maxBatch = std::max<size_t>(options_.maxBatch, 1);
  worker_ = std::thread([this] { Run(); });
}

JournalWriter::~JournalWriter() { Close(); }

void JournalWriter::Record(JournalCall call) { Enqueue(std::move(call)); }

void JournalWriter::SetHandled(std::vector<JournalMissedRef> refs, JournalHandledMark mark) {
  Enqueue(JournalMarkRequest{std::move(refs), std::move(mark)});
}

void JournalWriter::Enqueue(Item item) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    ++dropped_;
    return;
  }
  // Only the item that finds nothing queued or in flight starts the batch-delay clock and wakes
  // the worker; later items join its batch.
  const bool first = queue_.empty() && inFlight_ == 0;
  queue_.push_back(std::move(item));
  ++enqueuedCount_;
  // Trimming waits while a batch is out of the queue, because a failed batch returns to the front
  // and removedCount_ must count removals in queue order.
  if (inFlight_ == 0) TrimHeld();
  if (first) {
    batchStarted_ = Clock::now();
    wake_.notify_one();
  }
}

bool JournalWriter::Flush() {
  std::unique_lock lock(mutex_);
  // Everything queued before this call is written or dropped once removedCount_ reaches this
  // count; after a failed try the count falls short and Flush returns false.
  const uint64_t target = enqueuedCount_;
  if (stopping_) return removedCount_ >= target;
  const uint64_t ticket = ++flushesAsked_;
  wake_.notify_one();
  // The worker answers all tickets asked before its try began, so one try can serve several Flush
  // calls.
  attempted_.wait(lock, [&] { return flushesServed_ >= ticket || stopping_; });
  return removedCount_ >= target;
}

size_t JournalWriter::Close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return queue_.size();
    stopping_ = true;
  }
  wake_.notify_all();
  attempted_.notify_all();
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  closed_ = true;
  return queue_.size();
}

size_t JournalWriter::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + inFlight_;
}

size_t JournalWriter::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

JournalStatus JournalWriter::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void JournalWriter::TrimHeld() {
  while (queue_.size() > options_.maxHeld) {
    queue_.pop_front();
    ++removedCount_;
    ++dropped_;
  }
}

// The lock is released around the listener so that the listener can call Status or Pending without
// deadlocking.
void JournalWriter::Report(std::unique_lock<std::mutex>& lock, const JournalStatus& status) {
  if (!listener_ || stopping_) return;
  lock.unlock();
  listener_(status);
  lock.lock();
}

bool JournalWriter::EnsureStore(JournalStatus& status) {
  if (store_) return true;
  status = JournalStatus::Ok();
  store_ = opener_ ? opener_(status) : nullptr;
  // An opener that returns null without setting a status is reported as CannotOpen.
  if (!store_ && status.IsOk()) {
    status = JournalStatus::Failed(JournalError::CannotOpen, "The call journal cannot be opened.");
  }
  return store_ != nullptr;
}

void JournalWriter::Attempt(std::unique_lock<std::mutex>& lock, bool report) {
  JournalStatus status;
  for (;;) {
    lock.unlock();
    const bool open = EnsureStore(status);
    lock.lock();
    if (!open || queue_.empty()) break;
    const size_t count = std::min(queue_.size(), options_.maxBatch);
    std::vector<Item> items(std::make_move_iterator(queue_.begin()),
                            std::make_move_iterator(queue_.begin() + static_cast<long>(count)));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(count));
    inFlight_ = count;
    lock.unlock();

    JournalBatch batch;
    for (const Item& item : items) {
      if (const auto* call = std::get_if<JournalCall>(&item)) {
        batch.calls.push_back(*call);
      } else {
        batch.marks.push_back(std::get<JournalMarkRequest>(item));
      }
    }
    status = store_->Write(batch);
    // A fresh connection on the next try: the file may have been replaced,
    // its folder remounted or its lock holder gone.
    if (!status.IsOk()) store_.reset();

    lock.lock();
    inFlight_ = 0;
    if (!status.IsOk()) {
      // The items go back in front in their original order, so the retry writes the same items
      // first.
      queue_.insert(queue_.begin(), std::make_move_iterator(items.begin()),
                    std::make_move_iterator(items.end()));
      break;
    }
    removedCount_ += count;
  }
  status_ = status;
  const bool wasFailing = failing_;
  failing_ = !status.IsOk();
  if (failing_) {
    retryAt_ = Clock::now() + options_.retryInterval;
    TrimHeld();
  } else if (!queue_.empty()) {
    batchStarted_ = Clock::now();
  }
  // Only a switch is reported: ok then failing reports the failure, failing then ok reports ok,
  // and a repeated failure stays silent.
  if (report && failing_ != wasFailing) Report(lock, status);
}

void JournalWriter::PruneIfDue(std::unique_lock<std::mutex>& lock) {
  if (failing_ || !store_ || options_.retentionDays <= 0) return;
  const int64_t now = options_.nowUtcMs();
  // A clock set back before the last check makes the check run at once.
  if (lastPruneCheck_ != 0 && now >= lastPruneCheck_ && now - lastPruneCheck_ < kPruneCheckMs) {
    return;
  }
  lastPruneCheck_ = now;
  lock.unlock();
  // A failed prune is tried again at the next check; the calls' own writes
  // report what is wrong with the journal.
  store_->PruneIfDue(now, options_.retentionDays);
  lock.lock();
}

void JournalWriter::Run() {
  std::unique_lock lock(mutex_);
  // Open at once, so that a journal that cannot be written is told at start.
  Attempt(lock, true);
  for (;;) {
    if (stopping_) {
      Attempt(lock, false);
      break;
    }
    if (flushesAsked_ > flushesServed_) {
      const uint64_t asked = flushesAsked_;
      Attempt(lock, true);
      PruneIfDue(lock);
      // This is the count read before the try, so a Flush asked during the try gets a try of its
      // own.
      flushesServed_ = asked;
      attempted_.notify_all();
      continue;
    }
    PruneIfDue(lock);
    // PruneIfDue released the lock, so a stop or a flush may have arrived meanwhile.
    if (stopping_ || flushesAsked_ > flushesServed_) continue;
    const Clock::time_point now = Clock::now();
    Clock::time_point due = now + std::chrono::milliseconds(kPruneCheckMs);
    if (failing_) {
      due = retryAt_;
    } else if (!queue_.empty()) {
      due = batchStarted_ + options_.batchDelay;
    }
    if (due <= now) {
      Attempt(lock, true);
      continue;
    }
    wake_.wait_until(lock, due);
  }
}

}  // namespace linnet
