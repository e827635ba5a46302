#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "journal/journal_types.h"
#include "journal/sqlite_journal_store.h"
#include "support/temp_registry.h"

// Shared by the journal's tests: calls to record, a journal in a temporary
// folder, and a child process to crash or to run without root's rights.
namespace linnet::testing {

using testsupport::ReadFileBytes;
using testsupport::TempDirectory;

// 2026-12-12 09:00:00 UTC (10:00 in the tests' time zone, Europe/Berlin).
inline constexpr int64_t kDayStart = 1797066000000;
inline constexpr int64_t kMinute = 60000;
inline constexpr int64_t kHour = 3600000;
inline constexpr int64_t kDay = 86400000;

// An answered incoming call on extension 201 from 0301234567, key <id>.2.1,
// ringing 5 s and talking 60 s.
JournalCall AnsweredCall(uint32_t id, int64_t startUtcMs);
// An outgoing call (key <id>.1.0) from extension 202, answered.
JournalCall OutgoingCall(uint32_t id, int64_t startUtcMs);
// An incoming call nobody answered, which made one missed row (In view).
JournalCall MissedCall(uint32_t id, int64_t startUtcMs);

// The ref of a missed call's first missed row.
JournalMissedRef RefOf(const JournalCall& call, JournalDirection direction = JournalDirection::In);

JournalBatch BatchOf(std::initializer_list<JournalCall> calls);

// A journal file in a temporary folder.
class TempJournal {
 public:
  std::string Path() const { return (folder_.Path() / "journal.sqlite3").string(); }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  // Opens it, failing the test when it cannot.
  std::unique_ptr<SqliteJournalStore> Open(const SqliteJournalOptions& options = {}) const;

 private:
  TempDirectory folder_;
};

// Every call of the journal, newest first.
std::vector<JournalEntry> AllCalls(JournalStore& store);

// A forked child running `body`; Finish() waits for it and returns what the
// body returned, or that plus how the child ended when it did not end well.
// With `unprivileged`, a child of root first becomes nobody, so that file
// permissions hold for it.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<std::string()>& body, bool unprivileged = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::string Finish();

 private:
  int pid_ = -1;
  int output_ = -1;
};

std::string RunInChild(const std::function<std::string()>& body, bool unprivileged = false);

// Lets nobody reach a folder made by root for a child that runs as nobody.
void ShareWithChild(const std::filesystem::path& folder);

}  // namespace linnet::testing
