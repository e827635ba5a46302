/*
 * Runs posted jobs one at a time on its own thread against a store that thread opens when first
 * needed, and queues each job's answer back to this object's thread. A mutex guards the queue and
 * the stop and reopen flags, and pending_ counts work until its answer has run.
 */
#include "ui/history_worker.h"

#include <QMetaObject>
#include <utility>

namespace linnet {

// thread_ is the last member, so Run starts only once the queue, mutex and flags exist.
HistoryWorker::HistoryWorker(Opener opener, QObject* parent)
    : QObject(parent), opener_(std::move(opener)), thread_([this] { Run(); }) {}

HistoryWorker::~HistoryWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
  // After the join no other thread can reach the store, so closing it here is single-threaded.
  store_.reset();
}

void HistoryWorker::Post(Job job) {
  // Counted before queueing, so Idle cannot read zero between the push and the worker's taking the
  // job.
  ++pending_;
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void HistoryWorker::Deliver(std::function<void()> work) {
  ++pending_;
  SendToWindow(std::move(work));
}

void HistoryWorker::SendToWindow(std::function<void()> work) {
  QMetaObject::invokeMethod(
      this,
      [this, work = std::move(work)] {
        --pending_;
        if (work) work();
      },
      Qt::QueuedConnection);
}

void HistoryWorker::Reopen() {
  const std::lock_guard lock(mutex_);
  reopen_ = true;
}

void HistoryWorker::Run() {
  JournalStatus status;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      if (std::exchange(reopen_, false)) store_.reset();
    }
    if (!store_) store_ = opener_(status);
    if (store_) status = JournalStatus::Ok();
    // The job's own count ends on the window's thread, with its answer.
    SendToWindow(job(store_.get(), status));
  }
}

}  // namespace linnet
