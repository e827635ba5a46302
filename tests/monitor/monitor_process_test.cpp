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
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "monitor/monitor_calls.h"
#include "pbxsim/pbx_simulator.h"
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

TEST(MonitorProcessTest, SigtermLogsOutAndEndsCleanly) {
  pbxsim::PbxSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  sim.AddCall(testing::InternalConnected(), 65000);
  testsupport::TempDirectory registry;

  Child child =
      Spawn({"127.0.0.1", "lanterns"}, {"LINNET_REGISTRY_DIR=" + registry.Path().string(),
                                        "LINNET_TFTP_PORT=" + std::to_string(sim.TftpPort()),
                                        "LINNET_EVENT_PORT=" + std::to_string(sim.EventPort())});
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
    char buffer[4096];
    ssize_t n;
    while ((n = read(child.err, buffer, sizeof buffer)) > 0) err.append(buffer, size_t(n));
    while ((n = read(child.out, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    if (n == 0) ended = true;  // stdout closed: the program has ended
    if (!signalled && out.find("\"event\":\"synchronised\"") != std::string::npos) {
      kill(child.pid, SIGTERM);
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

}  // namespace
}  // namespace linnet::monitor
