/*
 * Keeps simulated time in a uint32 of milliseconds and, after every step, fires the due scripted
 * actions and the hooks; Wait stands in for poll over it.
 */
#include "support/virtual_clock.h"

#include <algorithm>

#include "platform/udp_socket/udp_socket.h"

namespace linnet::testsupport {

void VirtualClock::At(uint32_t elapsed, std::function<void()> action) {
  script_.emplace(elapsed, std::move(action));
}

void VirtualClock::Settle() {
  // Scripted actions first, then the hooks, until no action is left for now
  // (an action may schedule another for the same moment).
  for (int round = 0; round < 8; ++round) {
    bool acted = false;
    while (!script_.empty() && script_.begin()->first <= Elapsed()) {
      auto action = std::move(script_.begin()->second);
      script_.erase(script_.begin());
      action();
      acted = true;
    }
    for (const auto& hook : hooks_) hook();
    if (!acted) break;
  }
}

void VirtualClock::Advance(uint32_t milliseconds) {
  const uint32_t end = now_ + milliseconds;
  // Without a step, one jump then one settle; at step 300, Advance(1000) settles at 0, 300, 600,
  // 900 and 1000.
  if (step_ == 0) {
    now_ = end;
    Settle();
    return;
  }
  Settle();
  while (now_ != end) {
    now_ += std::min(end - now_, step_);
    Settle();
  }
}

int VirtualClock::Wait(pollfd* fds, size_t count, uint32_t milliseconds) {
  const uint32_t end = now_ + milliseconds;
  // With no step, readiness is checked before and after one jump over the whole timeout.
  const uint32_t step = step_ == 0 ? milliseconds : step_;
  for (;;) {
    Settle();
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
      fds[i].revents = Readable(fds[i].fd) ? POLLIN : 0;
      if (fds[i].revents != 0) ++ready;
    }
    if (ready != 0 || now_ == end) return ready;
    now_ += std::min(end - now_, step);
  }
}

double VirtualClock::DateTime() const {
  // 86400000 ms is one day, so 12 hours elapsed adds 0.5.
  return dateTimeOrigin_ + static_cast<double>(Elapsed()) / 86400000.0;
}

std::chrono::system_clock::time_point VirtualClock::WallTime() const {
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(wallOriginMs_ + static_cast<int64_t>(Elapsed())));
}

}  // namespace linnet::testsupport
