/*
 * Moves a virtual millisecond counter only when the monitor sleeps or waits, in steps of at most
 * kMaxStep. After each step Pump runs the scripted actions now due and then polls the simulator.
 * At turns a test-relative time into an absolute tick, and DateTime and WallTime add the elapsed
 * time to fixed starting points.
 */
#include "monitor/sim_clock.h"

#include <algorithm>

#include "calls/call_time_text.h"

namespace linnet::monitor::testing {

namespace {

constexpr uint32_t kMaxStep = 50;  // a step short enough for the link's 175 ms polling

}  // namespace

void SimClock::At(uint32_t at, std::function<void()> action) {
  script_.emplace(kStart + at, std::move(action));
}

double SimClock::DateTime() const {
  return MakeDateTime(2024, 5, 1, 9, 30, 0) + static_cast<double>(now_ - kStart) / 86400000.0;
}

std::chrono::system_clock::time_point SimClock::WallTime() {
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(kWallStartMs + (now_ - kStart)));
}

void SimClock::Pump() {
  // Scripted actions first, then the simulator, until neither has more to do now.
  for (int round = 0; round < 8; ++round) {
    bool acted = false;
    // The signed difference keeps the due test right across uint32 wraparound; each action is
    // erased before it runs, so it may schedule more.
    while (!script_.empty() && static_cast<int32_t>(now_ - script_.begin()->first) >= 0) {
      auto action = std::move(script_.begin()->second);
      script_.erase(script_.begin());
      action();
      acted = true;
    }
    if (sim_) sim_->Poll();
    if (!acted) break;
  }
}

void SimClock::Advance(uint32_t milliseconds) {
  const uint32_t end = now_ + milliseconds;
  Pump();
  while (now_ != end) {
    now_ += std::min(end - now_, kMaxStep);
    Pump();
  }
}

void SimClock::Sleep(uint32_t milliseconds) { Advance(milliseconds); }

int SimClock::Wait(pollfd* fds, size_t count, uint32_t milliseconds) {
  const uint32_t end = now_ + milliseconds;
  for (;;) {
    Pump();
    const int ready = PollNow(fds, count);
    if (ready != 0 || now_ == end) return ready;
    // Wait(120) checks readiness at +0, +50, +100 and +120, then returns 0 if nothing was ready.
    now_ += std::min(end - now_, kMaxStep);
  }
}

}  // namespace linnet::monitor::testing
