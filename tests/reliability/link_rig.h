#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "link/mgnic.h"
#include "pbxsim/pbx_simulator.h"
#include "support/fake_link_host.h"

// The headless core against the simulated telephone system on 127.0.0.1, on
// one virtual clock: MgNIC with a CallRecordMgr over two InMemoryRowLists,
// driven second by second as the main window drives it (Tick, then
// TickSecond), with every datagram handed over the moment it is sent and the
// system's timers run when they fall due. Difference() compares the program's
// active calls with the system's current calls, cell by cell. One per test.
namespace linnet::reliability {

struct RigOptions {
  uint32_t seed = 1;
  bool officeDay = true;        // the simulator's office-day traffic; else no calls
  double callsPerMinute = 2.5;  // office-day arrivals
  bool showRasCalls = true;     // every view of every call is shown
  uint32_t heartbeatMs = 20000;
};

// A FakeLinkHost that hands session events to the rig instead of keeping
// them, so a week of traffic does not grow its records.
class RigHost : public testsupport::FakeLinkHost {
 public:
  void linkEvent(LinkEvent event) override {
    if (onEvent) onEvent(event);
  }
  std::function<void(LinkEvent)> onEvent;
};

class LinkRig {
 public:
  static constexpr uint32_t kStartMs = 1000;
  static constexpr const char* kPassword = "lanterns";

  explicit LinkRig(RigOptions options = {});
  ~LinkRig();
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;

  // Starts the system, then does what the main window does when shown: open
  // the socket, log in, serve messages for 350 ms, Refresh (identification,
  // then the call-list request). False with the reason when a step fails.
  bool Start(std::string* error);

  // One second of the program: 1000 ms of virtual time with every datagram
  // and system timer handled as it falls due, then the link's Tick and the
  // manager's TickSecond. A wait inside Tick makes the second longer, as on
  // the desktop.
  void Second();
  void Seconds(int count);
  // The timer part of a second alone: the link's Tick, then TickSecond.
  void Tick();
  // Runs whole seconds until Difference() is empty; the seconds it took (0:
  // equal at once), or -1 when still different after `limit` seconds.
  int SecondsUntilEqual(int limit);
  // Virtual time without ticks (datagrams and system timers only).
  void Run(uint32_t milliseconds);
  // Hands over every datagram waiting on either side until both are quiet.
  void Pump();

  // "" when the program holds exactly the system's current calls and its
  // active rows show what a fresh rendering of those calls shows: every cell
  // equal, but the Time caption within a minute and the Length within
  // kLengthSlackMs (the program counts seconds itself and loses the ones its
  // waits take; a call list gives each call's time as of the request, however
  // long the transfer then takes; both last until the next line of the call).
  // A call the program saw parked is rendered as parked (the call list
  // carries no history). Otherwise a description.
  std::string Difference();
  static constexpr uint32_t kLengthSlackMs = 15000;

  pbxsim::PbxSimulator& sim() { return *sim_; }
  MgNIC& link() { return *link_; }
  CallRecordMgr& mgr() { return *mgr_; }
  InMemoryRowList& active() { return active_; }
  InMemoryRowList& missed() { return missed_; }
  RigHost& host() { return host_; }
  const CallContext& context() const { return context_; }

  // Ticks run so far, and how often each session event happened.
  uint64_t ticks() const { return ticks_; }
  uint64_t count(LinkEvent event) const;
  // Told of every session event with the number of the tick it happened in
  // (ticks() + 1 while a Tick runs).
  std::function<void(LinkEvent, uint64_t)> onEvent;
  // True while the link's Tick runs.
  bool InTick() const { return inTick_; }

 private:
  RigOptions options_;
  RigHost host_;
  InMemoryRowList active_;
  InMemoryRowList missed_;
  CallContext context_;
  std::unique_ptr<CallRecordMgr> mgr_;
  std::unique_ptr<pbxsim::PbxSimulator> sim_;
  std::unique_ptr<MgNIC> link_;
  uint64_t ticks_ = 0;
  bool inTick_ = false;
  std::map<LinkEvent, uint64_t> counts_;
};

// Readable without waiting.
bool Readable(int fd);

}  // namespace linnet::reliability
