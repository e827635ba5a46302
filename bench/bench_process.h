#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Process helpers of the whole-program benchmarks: a temporary settings
// folder holding a system address and password, starting a program with its
// output on pipes, reading what it printed, its CPU time and memory from
// /proc, and the monotonic clock all processes share.
namespace linnet::bench {

// CLOCK_MONOTONIC in milliseconds: comparable across processes.
double MonotonicMs();

// A folder under /tmp removed when this goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Stores `address` and `password` in the settings in `registryDirectory`,
// as the window would have saved them.
void StoreSystemSettings(const std::filesystem::path& registryDirectory, const std::string& address,
                         const std::string& password);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills it when still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `arguments`, the current environment plus `extraEnv`,
  // stdin from /dev/null, stdout and stderr on pipes.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extraEnv, std::string* error);
  pid_t Pid() const { return pid_; }

  // Reads what is there (without blocking) into Out()/Err().
  void Drain();
  // Drains until `text` appears in stdout or stderr, or `timeout` passes.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  // SIGTERM, then SIGKILL when it does not end within `grace`. The exit status.
  int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // Waits for it to end by itself; after `limit` it is stopped as by Stop().
  // The exit status.
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

// utime + stime of a process, in seconds (clock-tick resolution).
double ProcessCpuSeconds(pid_t pid);
// Time its threads (those alive now) spent on a CPU, in seconds, from
// /proc/<pid>/task/*/schedstat (nanoseconds).
double ProcessRunSeconds(pid_t pid);
// A "Vm..." line of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 if missing.
long ProcessStatusKiB(pid_t pid, const char* field);

// The directory of the running program (for its sibling executables).
std::filesystem::path ProgramDirectory();

}  // namespace linnet::bench
