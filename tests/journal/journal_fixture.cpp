/*
 * Builds the sample calls that the journal tests record, opens and reads a journal in a temporary
 * folder, and runs test code in a forked child that reports back through a pipe. All sample calls
 * start from one base with the same system name and address. The missed call is built from the
 * answered one. The child writes its body's string to the pipe and exits 0. Finish reads the pipe
 * to its end before reaping, and appends the wait status when the child did not exit 0.
 */
#include "journal/journal_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace linnet::testing {

namespace {

constexpr uid_t kNobody = 65534;

// Local times in the tests are Berlin's, however the machine is set.
const bool kTimeZoneSet = [] {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return true;
}();

JournalCall BaseCall(uint32_t id, int64_t startUtcMs) {
  JournalCall call;
  call.systemName = "Front Desk";
  call.systemAddress = "127.0.0.1";
  call.idFirst = id;
  call.startUtcMs = startUtcMs;
  return call;
}

}  // namespace

JournalCall AnsweredCall(uint32_t id, int64_t startUtcMs) {
  JournalCall call = BaseCall(id, startUtcMs);
  call.idSecond = 2;
  call.idFlag = true;
  call.direction = JournalDirection::In;
  call.extension = "Reception [201]";
  call.number = "0301234567";
  call.otherParty = "Anna Weber";
  call.firstState = 1;
  call.lastState = 2;
  call.answered = true;
  call.ringMs = 5000;
  call.talkMs = 60000;
  call.endUtcMs = startUtcMs + 65000;
  return call;
}

JournalCall OutgoingCall(uint32_t id, int64_t startUtcMs) {
  JournalCall call = BaseCall(id, startUtcMs);
  call.idSecond = 1;
  call.direction = JournalDirection::Out;
  call.extension = "Sales [202]";
  call.number = "0897654321";
  call.otherParty = "Line 1";
  call.firstState = 7;
  call.lastState = 2;
  call.answered = true;
  call.ringMs = 8000;
  call.talkMs = 120000;
  call.endUtcMs = startUtcMs + 128000;
  return call;
}

JournalCall MissedCall(uint32_t id, int64_t startUtcMs) {
  // Keeps the answered call's key, direction and texts; its one missed row copies them and the 25
  // s ring.
  JournalCall call = AnsweredCall(id, startUtcMs);
  call.answered = false;
  call.lastState = 1;
  call.ringMs = 25000;
  call.talkMs = 0;
  call.endUtcMs = startUtcMs + 25000;
  call.missed.push_back(
      {JournalDirection::In, call.extension, call.number, call.otherParty, call.ringMs});
  return call;
}

JournalMissedRef RefOf(const JournalCall& call, JournalDirection direction) {
  return {call.systemAddress, call.idFirst, call.idSecond, call.idFlag, call.startUtcMs, direction};
}

JournalBatch BatchOf(std::initializer_list<JournalCall> calls) {
  JournalBatch batch;
  batch.calls.assign(calls.begin(), calls.end());
  return batch;
}

std::unique_ptr<SqliteJournalStore> TempJournal::Open(const SqliteJournalOptions& options) const {
  JournalStatus status;
  auto store = SqliteJournalStore::Open(Path(), options, status);
  EXPECT_TRUE(status.IsOk()) << status.message;
  return store;
}

std::vector<JournalEntry> AllCalls(JournalStore& store) {
  JournalPageQuery query;
  // Far above any test's call count, so one query returns every row.
  query.limit = 1000000;
  std::vector<JournalEntry> rows;
  JournalStatus status = store.Query(query, rows);
  EXPECT_TRUE(status.IsOk()) << status.message;
  return rows;
}

ChildProcess::ChildProcess(const std::function<std::string()>& body, bool unprivileged) {
  int pipeFds[2];
  // On a failed pipe or fork pid_ stays negative, and Finish reports that the child could not be
  // started.
  if (pipe(pipeFds) != 0) return;
  pid_ = fork();
  if (pid_ < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return;
  }
  if (pid_ == 0) {
    close(pipeFds[0]);
    std::string result;
    // Only a child asked to drop rights, and run as root, switches to nobody. The group goes
    // first, because after setuid the process could no longer change it.
    if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      result = std::string("cannot become nobody: ") + std::strerror(errno);
    } else {
      result = body();
    }
    size_t offset = 0;
    // Loops over partial writes and gives up on an error.
    while (offset < result.size()) {
      ssize_t n = write(pipeFds[1], result.data() + offset, result.size() - offset);
      if (n <= 0) break;
      offset += static_cast<size_t>(n);
    }
    // _exit skips the atexit handlers and static destructors that the child inherited from the
    // test process.
    _exit(0);
  }
  // The parent closes its copy of the write end, so its read sees end of file once the child has
  // exited.
  close(pipeFds[1]);
  output_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  // Reaps a child whose Finish was never called.
  if (pid_ > 0) Finish();
}

std::string ChildProcess::Finish() {
  if (pid_ < 0) return "the child could not be started";
  std::string result;
  char buffer[4096];
  for (;;) {
    // Draining before waitpid keeps a child that is blocked on a full pipe from waiting forever.
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  close(output_);
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  // Keeps the destructor from waiting on the same child a second time.
  pid_ = -1;
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
    return result + " [child ended abnormally: " + std::to_string(wstatus) + "]";
  }
  return result;
}

std::string RunInChild(const std::function<std::string()>& body, bool unprivileged) {
  return ChildProcess(body, unprivileged).Finish();
}

void ShareWithChild(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path top = fs::temp_directory_path();
  // Adds search permission for group and others on the folder and each parent, stopping below the
  // system temporary directory or the root, so nobody can reach the folder.
  for (fs::path p = folder; !p.empty() && p != top && p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  if (geteuid() == 0) {
    // Under root, nobody becomes the folder's owner, so the child can create files in it.
    if (chown(folder.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown failed";
  }
}

}  // namespace linnet::testing
