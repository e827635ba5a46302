#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The tests' one clock: milliseconds that move only when the test or the
// program under test says so, so minutes of silence take no real time. Every
// move can be cut into steps, and after each step the clock runs the hooks
// (an in-process simulator handling what arrived and what fell due) and the
// scripted actions whose time has come. It also gives the local date-time of
// the call lists and a wall time, both moving with it from origins the test
// chooses. One per test; whatever the hooks touch must outlive it.
namespace linnet::testsupport {

class VirtualClock {
 public:
  explicit VirtualClock(uint32_t start = 0) : start_(start), now_(start) {}

  uint32_t Now() const { return now_; }
  uint32_t Elapsed() const { return now_ - start_; }

  // The longest step of Advance and Wait; 0 moves in one jump.
  void SetStep(uint32_t milliseconds) { step_ = milliseconds; }
  // Runs after every step (and before the first).
  void AddStepHook(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }
  void ClearStepHooks() { hooks_.clear(); }
  // Runs `action` once the clock has moved `elapsed` ms from its start.
  void At(uint32_t elapsed, std::function<void()> action);

  // Moves the clock, step by step.
  void Advance(uint32_t milliseconds);
  // The hooks and the due actions, without moving.
  void Settle();
  // poll() on this clock: looks at `fds` after each step until one is
  // readable or `milliseconds` have passed; the number ready, 0 on timeout.
  int Wait(pollfd* fds, size_t count, uint32_t milliseconds);

  // Local date-time of the lists (days since 1899-12-30) at the start.
  void SetDateTimeOrigin(double days) { dateTimeOrigin_ = days; }
  double DateTime() const;
  // Wall time at the start, in milliseconds since 1970.
  void SetWallOrigin(int64_t milliseconds) { wallOriginMs_ = milliseconds; }
  std::chrono::system_clock::time_point WallTime() const;

 private:
  uint32_t start_;
  uint32_t now_;
  uint32_t step_ = 0;
  double dateTimeOrigin_ = 0;
  int64_t wallOriginMs_ = 0;
  std::vector<std::function<void()>> hooks_;
  std::multimap<uint32_t, std::function<void()>> script_;  // by elapsed time
};

}  // namespace linnet::testsupport
