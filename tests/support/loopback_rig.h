#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "calls/in_memory_row_list.h"
#include "pbxsim/pbx_simulator.h"
#include "session/session.h"
#include "support/fake_link_host.h"
#include "support/virtual_clock.h"

// The program's session against the simulated telephone system over real UDP
// on 127.0.0.1, both on one virtual clock: the session (link, call model, two
// in-memory lists) runs the program's own sequences; the simulator's timers
// run as the clock reaches them; every time the program serves its events
// (also inside the link's waits) both sides hand over what they hold. Tests
// of the wire end to end, fault scenarios and soaks all run on it. One per
// test.
namespace linnet::testsupport {

struct RigOptions {
  uint32_t seed = 1;             // the simulator's random sources
  bool officeDay = false;        // play the office-day scenario; else calls only as added
  double callsPerMinute = 2.5;   // office-day arrivals
  uint32_t heartbeatMs = 20000;  // the simulator's status frame after this much quiet
  std::string password = "lanterns";
  pbxsim::SystemIdentity identity;  // the model and name the system reports
  bool showRasCalls = true;         // every view of every call is shown
  // The lists' local date-time when the clock starts (it moves with it).
  double dateTimeOrigin = 0;  // 0: Monday 4 March 2024, 08:00
};

class LoopbackRig {
 public:
  static constexpr uint32_t kStartMs = 1000;

  explicit LoopbackRig(RigOptions options = {});
  ~LoopbackRig();
  LoopbackRig(const LoopbackRig&) = delete;
  LoopbackRig& operator=(const LoopbackRig&) = delete;

  // True when the simulator and the link's socket are up; Error() says why not.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  // The program's start-up (Session::Start: log in, pause, Refresh), then
  // both sides handed over. False with the reason when the login was not
  // confirmed.
  bool Start(std::string* error = nullptr);
  // Start with this password; true when logged in and synchronised.
  bool Connect(const char* password = nullptr);

  // Hands over every datagram waiting on either side until both are quiet:
  // the session reads what its socket holds, the simulator handles its
  // sockets and due timers.
  void Pump();
  // Virtual time without ticks; every datagram and simulator timer is
  // handled as it falls due.
  void Run(uint32_t milliseconds);
  // One second of the program: Run(1000), then Tick(). A wait inside the
  // tick makes the second longer, as on the desktop.
  void Second();
  void Seconds(int count);
  // The timer part of a second alone: Session::Tick, then hand-over.
  void Tick();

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
  // Runs whole seconds until Difference() is empty; the seconds it took (0:
  // equal at once), or -1 when still different after `limit` seconds.
  int SecondsUntilEqual(int limit);

  pbxsim::PbxSimulator& Sim() { return *sim_; }
  Session& GetSession() { return *session_; }
  MgNIC& Link() { return *session_->Link(); }
  CallRecordMgr& Calls() { return session_->Calls(); }
  InMemoryRowList& Active() { return active_; }
  InMemoryRowList& Missed() { return missed_; }
  FakeLinkHost& Host() { return host_; }
  VirtualClock& Clock() { return clock_; }
  uint32_t Now() const { return clock_.Now(); }

  // Ticks run so far, and how often each link event happened.
  uint64_t Ticks() const { return ticks_; }
  uint64_t Count(LinkEvent event) const;
  // Told of every link event with the number of the tick it happened in
  // (Ticks() + 1 while a Tick runs).
  std::function<void(LinkEvent, uint64_t)> onEvent;
  // True while a Tick runs.
  bool InTick() const { return inTick_; }

 private:
  RigOptions options_;
  VirtualClock clock_{kStartMs};
  FakeLinkHost host_{&clock_};
  InMemoryRowList active_;
  InMemoryRowList missed_;
  std::unique_ptr<pbxsim::PbxSimulator> sim_;
  std::unique_ptr<Session> session_;
  bool ok_ = false;
  std::string error_;
  uint64_t ticks_ = 0;
  bool inTick_ = false;
  std::map<LinkEvent, uint64_t> counts_;
};

}  // namespace linnet::testsupport
