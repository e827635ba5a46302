#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "monitor/monitor_clock.h"
#include "monitor/monitor_session.h"

// The monitor's event loop, in place of the window's message loop: waits on
// the link's socket and a stop descriptor with a timeout up to the next
// one-second tick, reads what arrives, runs the tick (the link's Tick, then
// the manager's TickSecond) and gives the renderer its turn. Ticks lost while
// the link held the timer stopped are not made up, as with the window's
// timer. Owned by the program or a test, beside the session it drives.
namespace linnet::monitor {

class MonitorLoop {
 public:
  static constexpr uint32_t kTickInterval = 1000;

  // The idle hook runs after every wake-up; it returns how many milliseconds
  // it may wait before it wants to run again (nothing: no wish).
  using IdleHook = std::function<std::optional<uint32_t>(uint32_t now)>;

  // `stopFd`: readable when the loop must end (the signal pipe); -1 for none.
  MonitorLoop(MonitorSession& session, MonitorClock& clock, int stopFd = -1);

  void SetIdleHook(IdleHook hook) { idle_ = std::move(hook); }

  // Runs until the stop descriptor is readable or, when given, `limit`
  // milliseconds have passed. False when waiting failed (`error` says why).
  bool Run(std::optional<uint32_t> limit = std::nullopt, std::string* error = nullptr);

  // Ends Run() after the current turn (from the idle hook, say).
  void Stop() { stopped_ = true; }

  uint64_t ticks() const { return ticks_; }
  bool stopped() const { return stopped_; }

 private:
  MonitorSession& session_;
  MonitorClock& clock_;
  int stopFd_;
  IdleHook idle_;
  uint32_t nextTick_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  uint64_t ticks_ = 0;
};

}  // namespace linnet::monitor
