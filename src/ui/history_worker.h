#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "journal/journal_store.h"

namespace linnet {

// A thread of the journal's own for one window: it opens the store there (so
// opening, migrating and every query stay off the window's thread) and runs
// the window's jobs one after another. What a job gives back runs on the
// window's thread afterwards. A store is used by one thread only, so each
// worker has its own.
class HistoryWorker : public QObject {
  Q_OBJECT

 public:
  using Opener = std::function<std::unique_ptr<JournalStore>(JournalStatus& status)>;
  // Runs on the worker's thread with the store, or null when the journal
  // cannot be opened (`status` says why; each job tries again, so a journal
  // created meanwhile is found). Returns what to do on the window's thread
  // afterwards, or nothing.
  using Job =
      std::function<std::function<void()>(JournalStore* store, const JournalStatus& status)>;

  explicit HistoryWorker(Opener opener, QObject* parent = nullptr);
  // Waits for the running job; jobs not begun and answers not delivered are
  // dropped.
  ~HistoryWorker() override;
  HistoryWorker(const HistoryWorker&) = delete;
  HistoryWorker& operator=(const HistoryWorker&) = delete;

  void Post(Job job);
  // From a job: runs `work` on the window's thread (progress while it goes on).
  void Deliver(std::function<void()> work);
  // Closes the store before the next job, which opens the journal afresh.
  void Reopen();

  // Nothing waiting, running or to be delivered: what tests and benchmarks
  // wait for.
  bool Idle() const { return pending_.load() == 0; }

 private:
  void Run();
  // Runs `work` on the window's thread, where it ends one count of pending_.
  void SendToWindow(std::function<void()> work);

  Opener opener_;
  std::unique_ptr<JournalStore> store_;  // the worker thread's alone
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool reopen_ = false;
  std::atomic<int> pending_{0};
  std::thread thread_;
};

}  // namespace linnet
