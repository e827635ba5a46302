#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "monitor/monitor_clock.h"
#include "pbxsim/pbx_simulator.h"

// A virtual clock shared by the monitor under test and an in-process
// simulator. Time moves only when the monitor sleeps or waits; each step
// (at most 50 ms) lets the simulator handle what arrived and what fell due,
// and runs the test's scripted actions at their times, so minutes of silence
// take no real time.
namespace linnet::monitor::testing {

class SimClock : public MonitorClock {
 public:
  static constexpr uint32_t kStart = 1000000;
  // 2024-05-01T08:00:00Z.
  static constexpr int64_t kWallStartMs = 1714550400000;

  uint32_t Now() override { return now_; }
  void Sleep(uint32_t milliseconds) override;
  int Wait(pollfd* fds, size_t count, uint32_t milliseconds) override;
  std::chrono::system_clock::time_point WallTime() override;

  void SetSimulator(pbxsim::PbxSimulator* sim) { sim_ = sim; }
  // Runs `action` once the clock reaches kStart + `at`.
  void At(uint32_t at, std::function<void()> action);
  uint32_t Elapsed() const { return now_ - kStart; }
  // Local date-time for the call lists: 2024-05-01 09:30:00 at kStart.
  double DateTime() const;

 private:
  void Pump();
  void Advance(uint32_t milliseconds);

  uint32_t now_ = kStart;
  pbxsim::PbxSimulator* sim_ = nullptr;
  std::multimap<uint32_t, std::function<void()>> script_;
};

}  // namespace linnet::monitor::testing
