// The linnet-monitor program itself, started as a process against an
// in-process simulator on 127.0.0.1, and ended by SIGTERM as a user or a
// service manager would end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <algorithm>

#include "journal/sqlite_journal_store.h"
#include "monitor/monitor_calls.h"
#include "pbxsim/pbx_simulator.h"
#include "shell/distribution.h"
#include "support/temp_registry.h"

extern char** environ;

namespace linnet::monitor {
namespace {

using nlohmann::json;

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Child Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv) {
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv{const_cast<char*>(LINNET_MONITOR_EXE)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, LINNET_MONITOR_EXE, &actions, nullptr, argv.data(), envp.data()) !=
      0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  child.out = outPipe[0];
  child.err = errPipe[0];
  fcntl(child.out, F_SETFL, O_NONBLOCK);
  fcntl(child.err, F_SETFL, O_NONBLOCK);
  return child;
}

// Reads what is there now from a non-blocking descriptor; false once it is closed.
bool ReadAvailable(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, size_t(n));
  return n != 0;
}

// Serves the simulator and collects the child's output until `done` holds,
// the child's standard error closes (it ended) or `limit` passed; true when
// `done` held. `out` is read only when `readOut`.
template <typename Done>
bool Serve(pbxsim::PbxSimulator& sim, Child& child, std::string& out, std::string& err,
           bool readOut, std::chrono::seconds limit, Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    std::vector<pollfd> fds;
    for (int fd : sim.Fds()) fds.push_back({fd, POLLIN, 0});
    if (readOut && child.out >= 0) fds.push_back({child.out, POLLIN, 0});
    fds.push_back({child.err, POLLIN, 0});
    poll(fds.data(), fds.size(), 20);
    sim.Poll();
    if (readOut && child.out >= 0) ReadAvailable(child.out, out);
    const bool errOpen = ReadAvailable(child.err, err);
    if (done()) return true;
    if (!errOpen) return false;
  }
  return false;
}

// Waits for the child to end (killing it after `limit`); its wait status, or
// -1 when it had to be killed.
int Reap(pid_t pid, std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A settings folder whose system address is already 127.0.0.1, so the
// program never talks to its default address.
void StoreLoopbackAddress(testsupport::TempRegistry& registry) {
  Registry& settings = registry.GetRegistry();
  const std::string path = registryRoot(settings) + "Linnet";
  settings.CreateKey(RegistryHive::LocalMachine, path);
  std::optional<RegistryKey> key = settings.OpenKey(RegistryHive::LocalMachine, path, false);
  ASSERT_TRUE(key.has_value());
  key->WriteString("ipaddr", "127.0.0.1");
}

std::vector<std::string> Environment(const pbxsim::PbxSimulator& sim,
                                     testsupport::TempRegistry& registry) {
  StoreLoopbackAddress(registry);
  return {"LINNET_REGISTRY_DIR=" + registry.Directory().string(),
          "LINNET_TFTP_PORT=" + std::to_string(sim.TftpPort()),
          "LINNET_EVENT_PORT=" + std::to_string(sim.EventPort())};
}

// A user's Ctrl-C, a service manager's SIGTERM and a closed terminal's SIGHUP
// all end a live run the same way.
TEST(MonitorProcessTest, SignalsLogOutAndEndCleanly) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    pbxsim::PbxSimulator sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    sim.AddCall(testing::InternalConnected(), 65000);
    testsupport::TempRegistry registry;

    Child child = Spawn({"127.0.0.1", "lanterns"}, Environment(sim, registry));
    ASSERT_GT(child.pid, 0);

    // Serve the simulator until the monitor has said it is synchronised, then
    // stop it; a generous bound only keeps a broken build from hanging.
    std::string out, err;
    bool signalled = false, ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < giveUp) {
      std::vector<pollfd> fds;
      for (int fd : sim.Fds()) fds.push_back({fd, POLLIN, 0});
      fds.push_back({child.out, POLLIN, 0});
      fds.push_back({child.err, POLLIN, 0});
      poll(fds.data(), fds.size(), 20);
      sim.Poll();
      ReadAvailable(child.err, err);
      if (!ReadAvailable(child.out, out)) ended = true;  // stdout closed: the program has ended
      if (!signalled && out.find("\"event\":\"synchronised\"") != std::string::npos) {
        kill(child.pid, signalNumber);
        signalled = true;
      }
    }
    if (!ended) kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    close(child.err);
    for (int i = 0; i < 10; ++i) sim.Poll();  // the logout frame

    ASSERT_TRUE(ended) << out << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err, "");

    // Not a terminal: JSON Lines by default, one object per line.
    std::vector<std::string> events;
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
      events.push_back(json::parse(out.substr(start, end - start))["event"]);
      start = end + 1;
    }
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "monitor_started");
    EXPECT_EQ(events[events.size() - 3], "call_removed");
    EXPECT_EQ(events[events.size() - 2], "logged_out");
    EXPECT_EQ(events.back(), "monitor_stopped");
    EXPECT_EQ(sim.Stats().logouts, 1u);
  }
}

// A reader that stops reading (a full pipe, a terminal paused with Ctrl-S)
// must not stop the session: the monitor keeps taking the call list and
// answering the system, and SIGTERM still ends it with a logout.
TEST(MonitorProcessTest, AReaderThatStopsReadingDoesNotStopTheSession) {
  pbxsim::PbxSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  // Far more output than the pipe holds: about 300 bytes a call.
  for (uint32_t i = 0; i < 60; ++i) sim.AddCall(testing::IncomingRinging(100 + i), 1000);
  testsupport::TempRegistry registry;

  Child child = Spawn({"--ticks", "127.0.0.1", "lanterns"}, Environment(sim, registry));
  ASSERT_GT(child.pid, 0);
  ASSERT_GE(fcntl(child.out, F_SETPIPE_SZ, 4096), 0);

  std::string out, err;
  auto live = [&] {
    const auto sessions = sim.Sessions();
    return !sessions.empty() && sessions.front().sync == pbxsim::SyncState::Live;
  };
  // Nobody reads its output; the call list is taken in all the same.
  EXPECT_TRUE(Serve(sim, child, out, err, false, std::chrono::seconds(20), live)) << err;
  kill(child.pid, SIGTERM);
  Serve(sim, child, out, err, false, std::chrono::seconds(20), [] { return false; });
  const int status = Reap(child.pid, std::chrono::seconds(5));
  for (int i = 0; i < 10; ++i) sim.Poll();  // the logout frame
  ReadAvailable(child.out, out);
  close(child.out);
  close(child.err);

  ASSERT_NE(status, -1) << "the monitor did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // Its last lines never reached the reader: an output error.
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("stopped reading"), std::string::npos) << err;
  EXPECT_EQ(sim.Stats().logouts, 1u);
  // What did fit the pipe is whole lines of the start.
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out.starts_with("{\"ts\":")) << out.substr(0, 80);
}

// `linnet-monitor | head -1` on a quiet system: the reader goes away and no
// further write would ever notice; the monitor sees it on its own, logs out
// and ends with the output error.
TEST(MonitorProcessTest, AReaderThatGoesAwayEndsAQuietRun) {
  pbxsim::PbxSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  testsupport::TempRegistry registry;

  Child child = Spawn({"127.0.0.1", "lanterns"}, Environment(sim, registry));
  ASSERT_GT(child.pid, 0);
  std::string out, err;
  ASSERT_TRUE(Serve(sim, child, out, err, true, std::chrono::seconds(20), [&] {
    return out.find("\"event\":\"synchronised\"") != std::string::npos;
  })) << err;
  close(child.out);
  child.out = -1;

  // Nothing more happens on the system; the monitor must end by itself.
  Serve(sim, child, out, err, false, std::chrono::seconds(20), [] { return false; });
  const int status = Reap(child.pid, std::chrono::seconds(5));
  for (int i = 0; i < 10; ++i) sim.Poll();
  close(child.err);

  ASSERT_NE(status, -1) << "the monitor did not notice its reader had gone";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(sim.Stats().logouts, 1u);
}

}  // namespace
}  // namespace linnet::monitor

namespace linnet::monitor {
namespace {

// The recorder killed outright while it writes: the journal file stays
// whole, and every call it had written before is still there, in order.
TEST(MonitorProcessTest, KilledWhileRecordingTheJournalKeepsEveryWrittenCall) {
  pbxsim::PbxSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  testsupport::TempRegistry registry;
  testsupport::TempDirectory folder;
  const std::string journal = (folder.Path() / "journal.sqlite3").string();

  Child child = Spawn({"--journal=" + journal, "--format=jsonl", "127.0.0.1", "lanterns"},
                      Environment(sim, registry));
  ASSERT_GT(child.pid, 0);
  auto recorded = [&journal]() -> int64_t {
    JournalStatus status;
    auto store = SqliteJournalStore::Open(journal, {.createIfMissing = false}, status);
    int64_t count = 0;
    if (store == nullptr || !store->Count({}, count).IsOk()) return 0;
    return count;
  };

  std::string out, err;
  uint32_t next = 1;
  int64_t seen = 0;  // calls found in the journal before the kill
  bool killed = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto lastCall = std::chrono::steady_clock::now();
  while (!killed && std::chrono::steady_clock::now() < giveUp) {
    std::vector<pollfd> fds;
    for (int fd : sim.Fds()) fds.push_back({fd, POLLIN, 0});
    fds.push_back({child.out, POLLIN, 0});
    poll(fds.data(), fds.size(), 5);
    sim.Poll();
    ReadAvailable(child.err, err);
    ReadAvailable(child.out, out);
    if (out.find("\"event\":\"synchronised\"") == std::string::npos) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCall < std::chrono::milliseconds(10)) continue;
    lastCall = now;
    // One call ends every pass: a missed call, and the next one rings.
    if (next > 1) sim.DeleteCall({next - 1, 2, 1});
    pbxsim::SimCall call = testing::IncomingRinging(next++);
    sim.AddCall(call);
    if (next % 10 == 0) seen = std::max(seen, recorded());
    // Calls keep ending while the kill comes.
    if (seen >= 30) {
      kill(child.pid, SIGKILL);
      killed = true;
    }
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.out);
  close(child.err);
  ASSERT_TRUE(killed) << "only " << seen << " calls recorded\n" << err;
  ASSERT_TRUE(WIFSIGNALED(status));

  // The file is whole, and holds the first calls that ended, without a gap.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(journal.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);

  JournalStatus opened;
  auto store = SqliteJournalStore::Open(journal, {.createIfMissing = false}, opened);
  ASSERT_NE(store, nullptr) << opened.message;
  std::vector<JournalEntry> calls;
  JournalPageQuery query;
  query.descending = false;
  query.sort = JournalColumn::End;
  query.limit = 100000;
  ASSERT_TRUE(store->Query(query, calls).IsOk());
  ASSERT_GE(static_cast<int64_t>(calls.size()), seen);
  std::vector<uint32_t> ids;
  for (const JournalEntry& call : calls) ids.push_back(call.idFirst);
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i + 1) << "a call is missing";
  for (const JournalEntry& call : calls) EXPECT_EQ(call.missedCount, 1);
}

}  // namespace
}  // namespace linnet::monitor
