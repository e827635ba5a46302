#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "link/link_ports.h"
#include "link/mgnic.h"
#include "monitor/call_change_tracker.h"
#include "monitor/monitor_clock.h"
#include "monitor/monitor_host.h"
#include "monitor/monitor_observer.h"

// The headless monitor's core: the same link, call record manager and lists
// the window has (the lists kept in memory), wired the way the window wires
// them, with the window's start-up and refresh sequences. It runs on one
// thread; MonitorLoop drives it between events. Owned by the program or a test.
namespace linnet::monitor {

struct SessionSettings {
  uint32_t address = 0;  // host order
  std::string password;  // plain, Windows-1252 bytes
  LinkPorts ports;
  bool showRasCalls = true;
  bool firstRun = false;
};

class MonitorSession {
 public:
  // The window waits this long after a successful start-up login before it
  // refreshes, serving messages meanwhile.
  static constexpr uint32_t kRefreshPause = 350;
  // ReceivePending calls per pump at most, so a flood cannot hold the loop.
  static constexpr int kMaxReceivesPerPump = 512;

  // `now` is the local date-time of the call lists (days since 1899-12-30).
  MonitorSession(MonitorClock& clock, SessionSettings settings, std::ostream& messages,
                 std::function<double()> now);
  ~MonitorSession();
  MonitorSession(const MonitorSession&) = delete;
  MonitorSession& operator=(const MonitorSession&) = delete;

  void SetObserver(MonitorObserver* observer);
  void SetReportTicks(bool report) { tracker_.SetReportTicks(report); }

  // Creates and binds the socket; false with the reason in `error`.
  bool OpenSocket(std::string* error);
  // The window's start-up: LoginAtStartup and, when confirmed, the pause and
  // the Refresh command. True when logged in.
  bool Connect();
  // The Refresh command: WhoIs, then the call-list request.
  void Refresh();
  // Serves the socket for `milliseconds` without ticking.
  void Pause(uint32_t milliseconds);
  // Serves the socket until a call list requested from now on has been
  // received in full and the live stream has begun (the sync line), or
  // `limit` milliseconds passed. True when both happened.
  bool AwaitCallList(uint32_t limit);
  // Reads what the socket holds (ReceivePending while data waits).
  void ReceiveReady();
  // The window's one-second timer: the link's Tick, then the manager's.
  void TickSecond();
  // Logs out when logged in.
  void Logout();

  MgNIC& link() { return link_; }
  const MgNIC& link() const { return link_; }
  CallRecordMgr& manager() { return manager_; }
  const InMemoryRowList& activeList() const { return active_; }
  const InMemoryRowList& missedList() const { return missed_; }
  MonitorHost& host() { return host_; }
  const SessionSettings& settings() const { return settings_; }
  const std::string& caption() const { return host_.caption(); }
  bool synchronised() const { return link_.State().SyncWait == 0; }
  size_t syncCount() const { return syncCount_; }

  // A ConnectionEvent for `event` with the session's current state.
  ConnectionEvent Describe(LinkEvent event) const;

 private:
  void OnLinkEvent(LinkEvent event);

  MonitorClock& clock_;
  SessionSettings settings_;
  InMemoryRowList active_;
  InMemoryRowList missed_;
  CallRecordMgr manager_;
  CallChangeTracker tracker_;
  MonitorHost host_;
  MgNIC link_;
  MonitorObserver* observer_ = nullptr;
  size_t syncCount_ = 0;
};

}  // namespace linnet::monitor
