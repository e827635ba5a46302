#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calls/call_record_mgr.h"
#include "calls/row_list.h"
#include "link/call_line_sink.h"
#include "link/link_host.h"
#include "link/link_ports.h"
#include "link/mgnic.h"
#include "session/link_control.h"
#include "session/session_events.h"

// The running session with one telephone system: the call record manager
// writing the host's two lists, and the link (MgNIC) from OpenLink to
// CloseLink. It holds, once, what the program does with them: the start-up
// sequence, Refresh, the Open command's and the selection dialog's use of the
// link, the one-second tick, reading when the socket is ready, the Show RAS
// Calls reload, Clear Missed Calls, and a safe stop while a wait of the link
// is in progress. It publishes what happens to any number of subscribers.
//
// The host (the main window, the headless monitor, a test rig) runs the
// event loop: it calls ReceivePending or ReceiveAll when the socket is
// readable and Tick once a second, and gives the session its time through
// LinkHost. Everything runs on one thread. The host and both lists must
// outlive the session.
namespace linnet {

struct SessionSetup {
  LinkPorts ports = LinkPorts::FromEnvironment();
  // The view setting that the call model reads at every rendering; RAS
  // calls stay hidden while it is empty.
  std::function<bool()> showRasCalls;
};

// Whether OpenLink makes the link's socket. Without one the link sends and
// receives nothing; its handlers are driven by hand (tests, fuzz targets).
enum class LinkSocket { Open, None };

// Where the connection stands, as a status line would put it.
enum class ConnectionState {
  NoLink,              // between CloseLink and OpenLink
  LoggedOut,           // no login confirmed, none under way
  Connecting,          // a login frame is out, its confirmation awaited
  WaitingForCallList,  // logged in, the call list requested, no sync line yet
  Synchronised,        // logged in and following the live stream
};

class Session : public LinkControl, private CallObserver {
 public:
  // The pause after a confirmed start-up login, before Refresh.
  static constexpr uint32_t kStartupRefreshDelay = 350;
  // The pause after the Open command's login, before Refresh.
  static constexpr uint32_t kChooseRefreshDelay = 250;
  // ReceiveAll reads at most this many times, so a flood cannot hold the loop.
  static constexpr int kMaxReceivesPerPass = 512;

  Session(LinkHost& host, RowList& activeList, RowList& missedList, SessionSetup setup = {});
  ~Session() override;  // ends the link without telling subscribers
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- the link's life
  // Makes the link and its socket (a link already there is closed first).
  // False with the system's text in `error` when the socket cannot be made;
  // the link then exists but can neither send nor receive.
  bool OpenLink(std::string* error = nullptr, LinkSocket socket = LinkSocket::Open);
  // Ends the link; it logs out first when logged in. Called while one of
  // the session's operations waits inside the link (the host served events
  // and they asked to stop), the link is set aside and ended when that
  // operation returns; the operation then stops where it is.
  void CloseLink();
  bool HasLink() const { return link_ != nullptr; }
  MgNIC* Link();
  const MgNIC* Link() const;
  // The socket to watch for readiness; -1 when there is none.
  int SocketHandle() const;

  // ---- sequences
  // The start-up: LoginAtStartup, then (when confirmed) a pause of 350 ms
  // serving the host's events, then Refresh. True when the login was confirmed.
  bool Start(uint32_t address, const char* password);
  // The Refresh command: identify the system (WhoIs), then request the call list.
  void Refresh();
  // The Open command after the dialog accepted the entries: log out when
  // logged in, log in with them, and when confirmed pause 250 ms and Refresh.
  // True when the login was confirmed.
  bool ChooseSystem(uint32_t address, const char* password);
  // Serves the host's events until the tick count passes now + `milliseconds`
  // (compared unsigned), sleeping 1 ms between rounds. The one-second tick
  // may run meanwhile, as the host's timer allows.
  void Pause(uint32_t milliseconds);

  // ---- the host's loop
  // The socket is readable: one pass of the link (at most two datagrams).
  void ReceivePending();
  // Passes while the socket stays readable, at most `limit`.
  void ReceiveAll(int limit = kMaxReceivesPerPass);
  // Once a second: the link's Tick, then the calls' ageing, then OnTick.
  void Tick();

  // ---- commands
  // The Show RAS Calls reload: when logged in, every call is dropped and
  // the call list requested again, so the calls are shown afresh under the
  // setting. False when there is no link or it is not logged in.
  bool ReloadCalls();
  // Clear Missed Calls: empties the missed-calls list.
  void ClearMissed();

  // ---- LinkControl: what the system selection dialog drives
  bool IsLoggedIn() const override;
  void Logout() override;
  bool Login(uint32_t address, const char* password) override;
  void RequestCallList() override;

  // ---- read-only state
  ConnectionState State() const;
  bool Synchronised() const;
  // The system's address (host order); 0 without a link.
  uint32_t Address() const;
  // The caption the link last gave the window.
  const std::string& Caption() const { return caption_; }
  int SystemFamily() const;
  // The last identification reply (empty fields before one).
  const WhoIsID& Identity() const;
  // Ticks until the link tries its next re-login; -1 without a link.
  int TicksUntilRelogin() const;
  // When the system last spoke (a datagram from the event port), as a local
  // date-time, to within a second; nothing before its first word. Reads the
  // host's clock.
  std::optional<double> LastWordTime();
  // Complete call lists taken in so far (transfers that ended a full list).
  size_t CallListsReceived() const { return calls_.FullListsEnded(); }
  // Datagrams dropped unread because they came from an address other than
  // the system's, by every link this session has had.
  uint64_t StrangerDatagrams() const;
  // Transfers (call lists) longer than 8 MiB, acknowledged but not read, by
  // every link this session has had.
  uint64_t TooLongCallLists() const;
  // CALL lines refused because the call model held its most calls and the
  // line named a call it did not hold.
  uint64_t RefusedCalls() const { return calls_.RefusedCalls(); }
  CallRecordMgr& Calls() { return calls_; }
  const CallRecordMgr& Calls() const { return calls_; }
  RowList& ActiveList() const { return activeList_; }
  RowList& MissedList() const { return missedList_; }

  // ---- events
  // A subscriber hears every event from now on until it unsubscribes; it may
  // unsubscribe (itself or others) from inside a handler.
  void Subscribe(SessionObserver& observer);
  void Unsubscribe(SessionObserver& observer);
  // Every call the link makes on the call model is handed to `tap` first,
  // exactly as made (tests and benchmarks that watch what the link hands
  // over); null for none.
  void TapCallLines(CallLineSink* tap) { tap_ = tap; }

 private:
  class LinkSide;
  class LinkUse;
  friend class LinkSide;

  // CallObserver: the manager's events, fanned out.
  void OnCallShown(const CallShown& event) override;
  void OnCallChanged(const CallChanged& event) override;
  void OnCallRemoved(const CallRemoved& event) override;
  void OnMissedCallAdded(const MissedCallAdded& event) override;

  void OnLinkEvent(const MgNIC& link, LinkEvent event);
  void NoteWord(int silenceTicksBefore, uint32_t eventDatagramsBefore);
  template <typename Deliver>
  void Publish(Deliver deliver);

  LinkHost& host_;
  RowList& activeList_;
  RowList& missedList_;
  SessionSetup setup_;
  CallRecordMgr calls_;
  std::unique_ptr<LinkSide> link_;
  std::vector<std::unique_ptr<LinkSide>> retired_;  // closed during a wait, ended after it
  int linkDepth_ = 0;                               // session operations running inside the link
  unsigned linkGeneration_ = 0;                     // changes with every OpenLink and CloseLink
  std::string caption_;
  uint64_t closedLinksStrangers_ = 0;  // StrangerDatagrams of the links already closed
  uint64_t closedLinksTooLong_ = 0;    // TooLongTransfers of the links already closed
  bool loginPending_ = false;
  std::optional<uint32_t> lastWordTick_;
  CallLineSink* tap_ = nullptr;
  std::vector<SessionObserver*> observers_;
  int publishing_ = 0;
};

}  // namespace linnet
