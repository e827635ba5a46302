#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_open.h"
#include "journal/journal_types.h"

// Watches a journal that other programs write too (the office's server, or a
// file the window and a monitor share) and tells what they changed: on a
// thread of its own, because asking a server that went away can take as long
// as a connection attempt. A server's changes arrive within milliseconds
// (its notifications); a file's within a second (it is looked at once a
// second).
namespace linnet {

class JournalWatch {
 public:
  // Called on the watch's thread.
  using ChangeListener = std::function<void(const std::vector<JournalChange>& changes)>;

  JournalWatch(std::string location, JournalOpenOptions options, ChangeListener listener);
  ~JournalWatch();  // stops the thread
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;

 private:
  void Run();
  void WaitForChange(int descriptor, int milliseconds);

  std::string location_;
  JournalOpenOptions options_;
  ChangeListener listener_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace linnet
