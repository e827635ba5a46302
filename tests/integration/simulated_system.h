#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/call_line_sink.h"
#include "link/mgnic.h"
#include "pbxsim/pbx_simulator.h"
#include "support/fake_link_host.h"

// The program's link (MgNIC) talking to the simulated telephone system over
// real UDP on 127.0.0.1, both on one virtual clock: the fake host's clock
// drives the simulator too, and every time the link serves messages (also
// inside its waits) the harness pumps both sides. The call lines go to the
// sink the test provides, so the same harness serves a recording sink or the
// real call record manager. One per test; the sink must outlive it.
namespace linnet::integration {

class SimulatedSystem {
 public:
  explicit SimulatedSystem(CallLineSink& sink,
                           pbxsim::SimulatorOptions options = pbxsim::SimulatorOptions{});
  ~SimulatedSystem();
  SimulatedSystem(const SimulatedSystem&) = delete;
  SimulatedSystem& operator=(const SimulatedSystem&) = delete;

  // True when the simulator and the link's socket are up; error() says why not.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  pbxsim::PbxSimulator& sim() { return *sim_; }
  MgNIC& link() { return *link_; }
  testsupport::FakeLinkHost& host() { return host_; }
  uint32_t now() const { return host_.now; }

  // Serves both sides until neither has a datagram waiting: the link reads
  // what its socket holds (ReceivePending while readable), the simulator
  // handles its sockets and due timers.
  void Pump();
  // The window's one-second timer, `count` times: the clock moves 1000 ms,
  // the link ticks (when its timer is enabled), then both sides are pumped.
  void TickSeconds(int count = 1);
  // Moves the clock without a tick, then pumps.
  void Advance(uint32_t milliseconds);

  // What the main window does when shown: log in at start-up, then the
  // Refresh command (identification, call-list request), then pumps until
  // the sync line is in. True when logged in and synchronised.
  bool Connect(const char* password = "lanterns");

 private:
  testsupport::FakeLinkHost host_;
  std::unique_ptr<pbxsim::PbxSimulator> sim_;
  std::unique_ptr<MgNIC> link_;
  bool ok_ = false;
  bool pumping_ = false;
  std::string error_;
};

}  // namespace linnet::integration
