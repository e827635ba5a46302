/*
 * Runs a thread that opens the journal without creating it and without a spool, asks it for
 * changes and hands any to the listener. The thread then sleeps on the store's change descriptor
 * for at most a second, and a store that cannot be opened is retried each second. The destructor
 * sets stopping_ and writes to the wake pipe, so the poll returns at once.
 */
#include "journal/journal_recorder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace linnet {

namespace {

constexpr int kPollMs = 1000;

}  // namespace

JournalWatch::JournalWatch(std::string location, JournalOpenOptions options,
                           ChangeListener listener)
    : location_(std::move(location)), options_(std::move(options)), listener_(std::move(listener)) {
  options_.createIfMissing = false;
  options_.spoolPath.clear();
  // Without the pipe the thread still runs; stopping then waits for the poll timeout.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

JournalWatch::~JournalWatch() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
  }
  thread_.join();
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void JournalWatch::WaitForChange(int descriptor, int milliseconds) {
  pollfd fds[2] = {{wake_[0], POLLIN, 0}, {descriptor, POLLIN, 0}};
  poll(fds, descriptor >= 0 ? 2 : 1, milliseconds);
}

void JournalWatch::Run() {
  std::unique_ptr<JournalStore> store;
  std::vector<JournalChange> changes;
  while (!stopping_) {
    if (store == nullptr) {
      JournalStatus status;
      store = JournalOpenStore(location_, options_, status);
      if (store == nullptr) {
        WaitForChange(-1, kPollMs);
        continue;
      }
    }
    changes.clear();
    const JournalStatus status = store->PollChanges(changes);
    if (!changes.empty() && listener_ && !stopping_) listener_(changes);
    // Unreachable keeps the store to ask again; other failures reopen it on the next round.
    if (!status.IsOk() && status.error != JournalError::Unreachable) store.reset();
    WaitForChange(store ? store->ChangeDescriptor() : -1, kPollMs);
  }
}

}  // namespace linnet
