/*
 * Bundles the pieces of a headless session into one object: two row lists, a call manager and
 * tracker that fill them, a host and a link that speak to the system, all driven by an injected
 * clock. The host's message pump calls ReceiveReady and its event listener counts sync lines and
 * passes milestones to the observer. Callers open the socket, Connect (login, a pause, then
 * identification and call-list requests), may AwaitCallList, call TickSecond each second, and
 * Logout.
 */
#include "monitor/monitor_session.h"

#include <utility>

namespace linnet::monitor {

// The CallContext lambdas capture this and read link_ and settings_ only when called, so they may
// be built before link_ is constructed.
MonitorSession::MonitorSession(MonitorClock& clock, SessionSettings settings,
                               std::ostream& messages, std::function<double()> now)
    : clock_(clock),
      settings_(std::move(settings)),
      manager_(active_, missed_,
               CallContext{[this] { return link_.SystemFamily(); },
                           [this] { return settings_.showRasCalls; }, std::move(now)}),
      tracker_(active_, missed_, manager_),
      host_(clock, messages),
      link_(host_, tracker_, settings_.ports) {
  host_.SetFirstRun(settings_.firstRun);
  host_.SetMessagePump([this] { ReceiveReady(); });
  host_.SetEventListener([this](LinkEvent event) { OnLinkEvent(event); });
}

MonitorSession::~MonitorSession() {
  // The link logs out as it goes; nobody listens any more.
  observer_ = nullptr;
  tracker_.SetObserver(nullptr);
}

void MonitorSession::SetObserver(MonitorObserver* observer) {
  observer_ = observer;
  tracker_.SetObserver(observer);
}

bool MonitorSession::OpenSocket(std::string* error) { return link_.OpenSocket(error); }

bool MonitorSession::Connect() {
  if (!link_.LoginAtStartup(settings_.address, settings_.password.c_str())) return false;
  // The pause serves incoming datagrams before the identification and call-list requests are sent.
  Pause(kRefreshPause);
  Refresh();
  return true;
}

void MonitorSession::Refresh() {
  link_.WhoIs();  // its result is not used: the caption says what it found
  link_.RequestCallList();
}

void MonitorSession::Pause(uint32_t milliseconds) {
  const uint32_t start = clock_.Now();
  for (;;) {
    // Unsigned subtraction keeps the elapsed time right across a wrap of the clock.
    const uint32_t passed = clock_.Now() - start;
    if (passed >= milliseconds) break;
    pollfd fd{link_.SocketHandle(), POLLIN, 0};
    // With no socket the wait watches no descriptor and only lets the remaining time pass.
    if (clock_.Wait(&fd, fd.fd >= 0 ? 1 : 0, milliseconds - passed) > 0) ReceiveReady();
  }
}

bool MonitorSession::AwaitCallList(uint32_t limit) {
  const size_t listsBefore = tracker_.FullListsEnded();
  // A sync counted after this call is required, since synchronised() may already be true from an
  // earlier list.
  const size_t syncsBefore = syncCount_;
  const uint32_t start = clock_.Now();
  auto done = [&] {
    return tracker_.FullListsEnded() > listsBefore && syncCount_ > syncsBefore && synchronised();
  };
  while (!done()) {
    const uint32_t passed = clock_.Now() - start;
    if (passed >= limit) return false;
    pollfd fd{link_.SocketHandle(), POLLIN, 0};
    if (fd.fd < 0) return false;
    if (clock_.Wait(&fd, 1, limit - passed) > 0) ReceiveReady();
  }
  return true;
}

void MonitorSession::ReceiveReady() {
  const int fd = link_.SocketHandle();
  if (fd < 0) return;
  // Reads at most kMaxReceivesPerPump times per call and stops as soon as the socket has nothing
  // ready.
  for (int i = 0; i < kMaxReceivesPerPump; ++i) {
    pollfd ready{fd, POLLIN, 0};
    // A pending socket error (POLLERR) is also cleared by reading.
    if (PollNow(&ready, 1) <= 0 || (ready.revents & (POLLIN | POLLERR)) == 0) break;
    link_.ReceivePending();
  }
}

void MonitorSession::TickSecond() {
  link_.Tick();
  tracker_.TickSecond();
}

void MonitorSession::Logout() {
  if (link_.IsLoggedIn()) link_.Logout();
}

ConnectionEvent MonitorSession::Describe(LinkEvent event) const {
  ConnectionEvent described;
  described.event = event;
  described.caption = host_.caption();
  described.family = link_.SystemFamily();
  described.identity = link_.LastIdentity();
  described.loggedIn = link_.IsLoggedIn();
  // Never reported as synchronised while logged out.
  described.synchronised = described.loggedIn && synchronised();
  return described;
}

void MonitorSession::OnLinkEvent(LinkEvent event) {
  // Counted before the observer hears of it, so AwaitCallList sees the sync however the observer
  // reacts.
  if (event == LinkEvent::Synchronised) ++syncCount_;
  if (observer_) observer_->OnConnection(Describe(event));
}

}  // namespace linnet::monitor
