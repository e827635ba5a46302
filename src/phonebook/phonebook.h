#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "phonebook/contact.h"
#include "phonebook/phonebook_config.h"
#include "phonebook/phonebook_index.h"

// The phonebook of a running program: its contact files, the user's own
// entries and the index built from them.
//
// Reading files and building indexes run on a worker thread the phonebook
// owns; requests only queue work and return at once, and requests that come
// while a build runs are taken together into the next one. Each build ends by
// swapping the new immutable index in, so Index() and Lookup() from any
// thread never wait for a build and always see one whole index.
//
// A file that cannot be read keeps its last good contents; its error is
// reported once (in newProblems) until it reads again (then in recovered).
// Watching the files is the caller's part: call FileChanged when one changes.
namespace linnet::phonebook {

struct FileStatus {
  std::filesystem::path file;
  bool loaded = false;  // holds contents from some good read (kept through later errors)
  std::string error;    // the last read's error; empty when it read
  size_t contacts = 0;  // in the contents in use
  std::vector<ReadWarning> warnings;  // of the contents in use: cards, rows and numbers left out
};

struct FileProblem {
  std::filesystem::path file;
  std::string error;

  // "/home/anna/contacts.vcf: line 12: …", for a status bar or a log.
  std::string Text() const { return file.string() + ": " + error; }
};

struct PhonebookUpdate {
  std::shared_ptr<const PhonebookIndex> index;
  std::vector<FileStatus> files;                 // every file of the configuration, in order
  std::vector<FileProblem> newProblems;          // to report: errors not reported before
  std::vector<std::filesystem::path> recovered;  // files that read again after an error
  std::vector<ReadWarning> ownEntryWarnings;     // own entries left out (line = position + 1)
};

class Phonebook {
 public:
  // Called on the worker thread after every build, with the new index
  // already in place. It must not throw, nor call WaitUntilIdle.
  using Listener = std::function<void(const PhonebookUpdate&)>;

  explicit Phonebook(Listener listener = {});
  // Stops the worker; a build in progress finishes first, queued work is dropped.
  ~Phonebook();
  Phonebook(const Phonebook&) = delete;
  Phonebook& operator=(const Phonebook&) = delete;

  // New files, region or prefix: files not read before are read, and the
  // index is rebuilt.
  void Configure(PhonebookConfig config);
  // The user's own entries changed: a rebuild without reading any file.
  void SetOwnEntries(std::vector<OwnEntry> entries);
  // A file of the configuration changed on disk (or appeared, or went).
  void FileChanged(const std::filesystem::path& file);
  // Reads every file again.
  void ReloadAll();

  // The newest index; never null (an empty one before the first build).
  std::shared_ptr<const PhonebookIndex> Index() const { return index_.load(); }
  // The display text for a number, or empty: "Anna Berg — Harbour Marine (work)".
  std::string DisplayText(std::string_view number) const;
  // PhonebookIndex::NumbersNamed on the newest index.
  std::vector<std::string> NumbersNamed(std::string_view text) const {
    return Index()->NumbersNamed(text);
  }

  // Waits until every request made before the call is built and published.
  void WaitUntilIdle();
  // The update of the newest build (empty before the first).
  PhonebookUpdate LastUpdate() const;

 private:
  struct Pending {
    bool configure = false;
    PhonebookConfig config;
    bool own = false;
    std::vector<OwnEntry> ownEntries;
    bool reloadAll = false;
    std::set<std::filesystem::path> changed;
    bool Any() const { return configure || own || reloadAll || !changed.empty(); }
  };
  struct FileState {
    std::shared_ptr<const std::vector<Contact>> contacts;
    std::vector<ReadWarning> readWarnings;
    std::string error;
  };

  void Request(const std::function<void(Pending&)>& change);
  void Run();
  void Process(Pending pending);

  Listener listener_;
  std::atomic<std::shared_ptr<const PhonebookIndex>> index_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  Pending pending_;
  uint64_t requested_ = 0;
  uint64_t done_ = 0;
  bool stop_ = false;
  PhonebookUpdate lastUpdate_;

  // The worker's own: touched by the worker thread only.
  PhonebookConfig config_;
  std::vector<OwnEntry> ownEntries_;
  std::map<std::filesystem::path, FileState> states_;

  std::thread worker_;  // last: starts after everything above exists
};

}  // namespace linnet::phonebook
