/*
 * Process helpers for the whole-program benchmarks, built on POSIX calls and the Linux /proc
 * files. A ChildProcess is started with Start; Drain, WaitFor, Wait and Stop then pull its stdout
 * and stderr from non-blocking pipes into two strings that grow for the whole run. Stop and Wait
 * reap the child and set its pid to -1, after which both return -1. The /proc readers take any
 * pid, such as ChildProcess::Pid(), and return -1 when the file cannot be read. TempFolder and
 * StoreSystemSettings prepare a settings folder for the started program.
 */
#include "bench_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/registry.h"
#include "shell/app_settings.h"
#include "shell/ip_address.h"
#include "shell/settings_store.h"

extern char** environ;

namespace linnet::bench {

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 500000000 ns give 2500.0 ms.
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "linnet-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the string itself becomes the created
  // folder's name. On failure path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void StoreSystemSettings(const std::filesystem::path& registryDirectory, const std::string& address,
                         const std::string& password) {
  Registry registry(registryDirectory);
  SettingsStore store(registry, {}, nullptr);
  AppSettings settings;
  store.loadSettings(settings);  // creates the key, as a first run does
  settings.systemAddress = IpAddress::parse(address).value;
  settings.SetPassword(password);
  store.saveSettings(settings);
}

ChildProcess::~ChildProcess() {
  // Stop runs before the pipe ends are closed because it drains them. The grace here is 500 ms
  // instead of Stop's default.
  if (pid_ > 0) Stop(std::chrono::milliseconds(500));
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnv, std::string* error) {
  int outPipe[2], errPipe[2];
  // Both pipes are close-on-exec so their ends do not leak into the child. The dup2 actions give
  // the child stdout and stderr copies without that flag.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // argv and envp point into the args and env strings, which must stay alive until posix_spawn
  // returns.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int failed =
      posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write ends leaves the child as the only writer, so reads see end of file
  // once it exits.
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  // Non-blocking reads let Drain return as soon as a pipe is empty instead of waiting on the
  // child.
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  if (failed != 0) {
    pid_ = -1;
    // posix_spawn returns the error number rather than setting errno, so the message uses
    // strerror(failed).
    if (error) *error = "cannot start " + program + ": " + std::strerror(failed);
    return false;
  }
  return true;
}

void ChildProcess::Drain() {
  char buffer[4096];
  ssize_t n;
  while (outFd_ >= 0 && (n = read(outFd_, buffer, sizeof buffer)) > 0) out_.append(buffer, n);
  while (errFd_ >= 0 && (n = read(errFd_, buffer, sizeof buffer)) > 0) err_.append(buffer, n);
}

bool ChildProcess::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Drain();
    // The search covers everything collected so far, so text printed before this call also counts.
    if (out_.find(text) != std::string::npos || err_.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + grace;
  // waitpid with WNOHANG returns 0 while the child runs. The loop polls every 10 ms and drains
  // each time so a full pipe cannot stall the child.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    Drain();
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Drain();
  pid_ = -1;
  // This is the raw waitpid status, to be read with WIFEXITED and its kin.
  return status;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    Drain();
    // On timeout the child is stopped with Stop's default grace of 3000 ms, and that status is
    // returned.
    if (std::chrono::steady_clock::now() >= end) return Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Drain();
  pid_ = -1;
  return status;
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields after it start past ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // close + 2 skips the ')' and the blank after it, so the first field read is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    // Fields 14 and 15 are utime and stime, in clock ticks.
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // Ticks divided by _SC_CLK_TCK give seconds: 250 ticks at 100 a second are 2.5 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessRunSeconds(pid_t pid) {
  // Every thread's own count: the process file covers the main thread only.
  unsigned long long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long runNs = 0;
    // The first schedstat number is the thread's CPU time in nanoseconds. A file that cannot be
    // read adds nothing.
    if (schedstat >> runNs) total += runNs;
  }
  if (error) return -1;
  return static_cast<double>(total) / 1e9;
}

long ProcessStatusKiB(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    // rfind(prefix, 0) == 0 is a starts-with test. stol skips the blanks and stops at " kB", so
    // "VmRSS:   1234 kB" gives 1234.
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

std::filesystem::path ProgramDirectory() {
  std::error_code ignored;
  // On failure read_symlink yields an empty path, and so does its parent_path.
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

}  // namespace linnet::bench
