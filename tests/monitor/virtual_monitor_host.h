#pragma once

#include <cstdint>

#include "calls/call_time_text.h"
#include "monitor/monitor_host.h"
#include "pbxsim/pbx_simulator.h"
#include "support/virtual_clock.h"

// The monitor's host on the tests' virtual clock, shared with an in-process
// simulator: time moves only when the monitor sleeps or waits, in steps of at
// most 50 ms (short enough for the link's 175 ms polling), and every step
// lets the simulator handle what arrived and what fell due and runs the
// test's scripted actions, so minutes of silence take no real time.
namespace linnet::monitor::testing {

class VirtualMonitorHost : public MonitorHost {
 public:
  static constexpr uint32_t kStart = 1000000;
  static constexpr uint32_t kStep = 50;
  // 2024-05-01T08:00:00Z.
  static constexpr int64_t kWallStartMs = 1714550400000;

  VirtualMonitorHost() {
    clock_.SetStep(kStep);
    clock_.SetWallOrigin(kWallStartMs);
    // The lists' local date-time at the start.
    clock_.SetDateTimeOrigin(MakeDateTime(2024, 5, 1, 9, 30, 0));
  }

  testsupport::VirtualClock& Clock() { return clock_; }
  // The simulator runs on every step of the clock.
  void SetSimulator(pbxsim::PbxSimulator* sim) {
    clock_.ClearStepHooks();
    if (sim != nullptr) clock_.AddStepHook([sim] { sim->Poll(); });
  }

  uint32_t TickCount() override { return clock_.Now(); }
  void Sleep(uint32_t milliseconds) override { clock_.Advance(milliseconds); }
  double DateTime() override { return clock_.DateTime(); }
  std::chrono::system_clock::time_point WallTime() override { return clock_.WallTime(); }
  int WaitReadable(pollfd* fds, size_t count, uint32_t milliseconds) override {
    return clock_.Wait(fds, count, milliseconds);
  }

 private:
  testsupport::VirtualClock clock_{kStart};
};

}  // namespace linnet::monitor::testing
