#pragma once

#include <cstdint>
#include <string>

#include "calls/call_events.h"
#include "link/link_host.h"
#include "link/who_is_id.h"

// What the session tells its subscribers: the call model's events (shown,
// changed, removed with a reason, missed; see calls/call_events.h), the
// link's milestones with the session's state at that moment, the clearing of
// the missed calls and the one-second tick. All are delivered synchronously
// on the session's thread, in the order they happen; payloads hold references
// that are valid only inside the handler.
namespace linnet {

// Why Tick started a re-login.
enum class ReloginReason {
  None,          // not a re-login
  Silence,       // more than 70 s without a datagram from the event port
  DailyRenewal,  // a day since the last call-list request
};

// A link milestone (LinkEvent says which) and the state right after it.
struct LinkStateChanged {
  LinkEvent event;
  ReloginReason relogin;  // for ReloginStarted; None otherwise
  bool loggedIn;
  bool synchronised;  // logged in, and the live stream has begun (the sync line)
  uint32_t address;   // the system, host order
  // The window caption: the application title, and " [name]" once identified.
  const std::string& caption;
  int family;               // 0 until identified
  const WhoIsID& identity;  // the last identification reply (empty fields before one)
  int ticksUntilRelogin;    // when Tick will try the next re-login (for NoAnswer: the retry)
  double time;              // local date-time, days since 1899-12-30
};

// The missed-calls list was emptied (the Clear Missed Calls command).
struct MissedCallsCleared {
  int rows;  // how many went
  double time;
};

// A second passed: the link's Tick and the calls' ageing ran.
struct SessionTick {
  double time;
};

// A subscriber of the session. Override what you need; every handler does
// nothing by default.
class SessionObserver : public CallObserver {
 public:
  virtual void OnLinkStateChanged(const LinkStateChanged&) {}
  virtual void OnMissedCallsCleared(const MissedCallsCleared&) {}
  virtual void OnTick(const SessionTick&) {}
};

}  // namespace linnet
