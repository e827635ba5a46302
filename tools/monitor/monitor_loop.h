#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "monitor/monitor_host.h"
#include "monitor/output_channel.h"
#include "session/session.h"

// The monitor's event loop, in place of the window's message loop: waits on
// the session's socket and a stop descriptor with a timeout up to the next
// one-second tick, reads what arrives, runs the tick when due and gives the
// renderer its turn. With an output channel it also writes the output as the
// reader takes it, and ends when the reader has gone. Owned by the program or a test, beside the
// session it drives.
namespace linnet::monitor {

class MonitorLoop {
 public:
  // The idle hook runs after every wake-up; it returns how many milliseconds
  // it may wait before it wants to run again (nothing: no wish).
  using IdleHook = std::function<std::optional<uint32_t>(uint32_t now)>;

  // `stopFd`: readable when the loop must end (the signal pipe); -1 for none.
  MonitorLoop(Session& session, MonitorHost& host, int stopFd = -1);

  void SetIdleHook(IdleHook hook) { idle_ = std::move(hook); }
  // The output to serve; null for none (a stream that never blocks).
  void SetOutput(OutputChannel* output) { output_ = output; }

  // Runs until the stop descriptor is readable or, when given, `limit`
  // milliseconds have passed. False when waiting failed (`error` says why).
  bool Run(std::optional<uint32_t> limit = std::nullopt, std::string* error = nullptr);

  // Ends Run() after the current turn (from the idle hook, say).
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

 private:
  Session& session_;
  MonitorHost& host_;
  int stopFd_;
  IdleHook idle_;
  OutputChannel* output_ = nullptr;
  bool stopped_ = false;
};

}  // namespace linnet::monitor
