/*
 * Runs the session over at most one live link, plus any links closed while a session operation was
 * still running inside them. Each link is wrapped in a LinkSide, which passes the link's host
 * calls to the session's host and its call lines to the optional tap and then to the call record
 * manager. Operations that enter the link hold a LinkUse guard. A CloseLink during such an
 * operation changes linkGeneration_ and parks the link in retired_, and the operation compares
 * generations after each waiting step to stop early. Observers hear events through Publish, which
 * lets a handler subscribe or unsubscribe.
 */
#include "session/session.h"

#include <algorithm>
#include <utility>

#include "platform/udp_socket/udp_socket.h"

namespace linnet {

namespace {

// A shared empty identity, so Identity can return a reference when there is no link.
const WhoIsID& NoIdentity() {
  static const WhoIsID none;
  return none;
}

}  // namespace

// The link's host and call sink, one per link: it passes the link's calls
// on to the session's host and call model, and knows which link speaks, so a
// link that was set aside still reports its own state.
class Session::LinkSide : public LinkHost, public CallLineSink {
 public:
  // session_ is declared before link_, so it is set before the link is built with this object as
  // both its host and its sink.
  explicit LinkSide(Session& session)
      : session_(session), link_(*this, *this, session.setup_.ports) {}
  ~LinkSide() override = default;

  MgNIC& Link() { return link_; }

  // LinkHost
  std::string ApplicationTitle() const override { return session_.host_.ApplicationTitle(); }
  // The caption is kept in the session so Caption() and LinkStateChanged can report it without
  // asking the host.
  void SetCaption(const std::string& caption) override {
    session_.caption_ = caption;
    session_.host_.SetCaption(caption);
  }
  bool TimerEnabled() const override { return session_.host_.TimerEnabled(); }
  void SetTimerEnabled(bool enabled) override { session_.host_.SetTimerEnabled(enabled); }
  bool firstRun() const override { return session_.host_.firstRun(); }
  void ProcessMessages() override { session_.host_.ProcessMessages(); }
  uint32_t TickCount() override { return session_.host_.TickCount(); }
  void Sleep(uint32_t milliseconds) override { session_.host_.Sleep(milliseconds); }
  double DateTime() override { return session_.host_.DateTime(); }
  void Beep(BeepKind kind) override { session_.host_.Beep(kind); }
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override {
    return session_.host_.MessageBox(text, caption, buttons, icon);
  }
  // The session updates loginPending_ and publishes to subscribers before the host hears the
  // event.
  void ReportLinkEvent(LinkEvent event) override {
    session_.OnLinkEvent(link_, event);
    session_.host_.ReportLinkEvent(event);
  }

  // CallLineSink
  void ClearAll() override {
    // Each of the four sink calls goes to the tap first, then to the call model, so the tap sees
    // exactly what the link handed over.
    if (session_.tap_ != nullptr) session_.tap_->ClearAll();
    session_.calls_.ClearAll();
  }
  void BeginFullList() override {
    if (session_.tap_ != nullptr) session_.tap_->BeginFullList();
    session_.calls_.BeginFullList();
  }
  void EndFullList() override {
    if (session_.tap_ != nullptr) session_.tap_->EndFullList();
    session_.calls_.EndFullList();
  }
  void HandleCallLine(const char* line, size_t available) override {
    if (session_.tap_ != nullptr) session_.tap_->HandleCallLine(line, available);
    session_.calls_.HandleCallLine(line, available);
  }

 private:
  Session& session_;
  MgNIC link_;  // last member: it logs out into the members above as it goes
};

// Marks a session operation that runs inside the link and may wait there
// (serving the host's events). A CloseLink meanwhile sets the link aside;
// when the outermost operation ends, what was set aside is ended.
class Session::LinkUse {
 public:
  explicit LinkUse(Session& session) : session_(session) { ++session_.linkDepth_; }
  ~LinkUse() {
    // Only the outermost guard, with the depth back at zero, ends the set-aside links; nested
    // guards return at once.
    if (--session_.linkDepth_ > 0 || session_.retired_.empty()) return;
    // Ending a link may log out, which calls back into the session.
    std::vector<std::unique_ptr<LinkSide>> ended;
    // Swapping empties retired_ before any link is destroyed, so a logout that reenters the
    // session and closes again appends to a fresh vector, not to the one being cleared.
    ended.swap(session_.retired_);
    ended.clear();
  }
  LinkUse(const LinkUse&) = delete;
  LinkUse& operator=(const LinkUse&) = delete;

 private:
  Session& session_;
};

// The manager's callbacks read the live link's family, the view setting (false while showRasCalls
// is empty) and the host clock at each use, so they follow link changes.
Session::Session(LinkHost& host, RowList& activeList, RowList& missedList, SessionSetup setup)
    : host_(host),
      activeList_(activeList),
      missedList_(missedList),
      setup_(std::move(setup)),
      calls_(activeList, missedList,
             CallContext{[this] { return SystemFamily(); },
                         [this] { return setup_.showRasCalls && setup_.showRasCalls(); },
                         [this] { return host_.DateTime(); }}),
      caption_(host.ApplicationTitle()) {}

// Clearing observers_ first makes OnLinkEvent return early, so ending the links below publishes
// nothing.
Session::~Session() {
  observers_.clear();
  calls_.SetObserver(nullptr);
  link_.reset();
  retired_.clear();
}

MgNIC* Session::Link() { return link_ ? &link_->Link() : nullptr; }

const MgNIC* Session::Link() const { return link_ ? &link_->Link() : nullptr; }

int Session::SocketHandle() const { return link_ ? Link()->SocketHandle() : -1; }

// CloseLink changes the generation only when a link existed; this increment makes sure any
// generation taken before OpenLink never matches afterwards. With LinkSocket::None the result is
// true and no socket is made.
bool Session::OpenLink(std::string* error, LinkSocket socket) {
  CloseLink();
  ++linkGeneration_;
  link_ = std::make_unique<LinkSide>(*this);
  return socket == LinkSocket::None || link_->Link().OpenSocket(error);
}

void Session::CloseLink() {
  if (!link_) return;
  ++linkGeneration_;
  loginPending_ = false;
  // A closed link reads nothing more, set aside or not.
  closedLinksStrangers_ += link_->Link().StrangerDatagrams();
  closedLinksTooLong_ += link_->Link().TooLongTransfers();
  // A link cannot be destroyed under its own running call, so it waits in retired_ until the
  // outermost LinkUse ends.
  if (linkDepth_ > 0) {
    retired_.push_back(std::move(link_));
    return;
  }
  // Taken out first: the link's logout reports through the session.
  std::unique_ptr<LinkSide> ending = std::move(link_);
  ending.reset();
}

bool Session::Start(uint32_t address, const char* password) {
  const LinkUse use(*this);
  if (!link_) return false;
  // If the link was closed or replaced during a wait, the sequence stops there but still returns
  // true for the confirmed login.
  const unsigned generation = linkGeneration_;
  if (!Link()->LoginAtStartup(address, password)) return false;
  if (generation != linkGeneration_) return true;
  Pause(kStartupRefreshDelay);
  if (generation != linkGeneration_) return true;
  Refresh();
  return true;
}

void Session::Refresh() {
  const LinkUse use(*this);
  if (!link_) return;
  const unsigned generation = linkGeneration_;
  Link()->WhoIs();  // its result is not used: the caption says what it found
  // The call list is requested only from the same link that WhoIs ran on.
  if (generation == linkGeneration_) Link()->RequestCallList();
}

bool Session::ChooseSystem(uint32_t address, const char* password) {
  const LinkUse use(*this);
  if (!link_) return false;
  const unsigned generation = linkGeneration_;
  if (Link()->IsLoggedIn()) Link()->Logout();
  if (!Link()->Login(address, password)) return false;
  if (generation != linkGeneration_) return true;
  Pause(kChooseRefreshDelay);
  if (generation == linkGeneration_) Refresh();
  return true;
}

void Session::Pause(uint32_t milliseconds) {
  const uint32_t end = host_.TickCount() + milliseconds;
  // Each round serves the host's events, which may run Tick or CloseLink, then sleeps 1 ms; e.g.
  // Pause(350) from tick 1000 loops until TickCount reaches 1350.
  while (host_.TickCount() < end) {
    host_.ProcessMessages();
    host_.Sleep(1);
  }
}

void Session::ReceivePending() {
  const LinkUse use(*this);
  if (!link_) return;
  // The silence and event-datagram counts are taken before reading, so NoteWord can tell whether
  // this pass brought a word from the system.
  const int silenceBefore = Link()->State().SilenceTicks;
  const uint32_t wordsBefore = Link()->State().EventDatagrams;
  Link()->ReceivePending();
  NoteWord(silenceBefore, wordsBefore);
}

void Session::ReceiveAll(int limit) {
  const LinkUse use(*this);
  if (!link_) return;
  const MgNICState& state = Link()->State();
  const int silenceBefore = state.SilenceTicks;
  const uint32_t wordsBefore = state.EventDatagrams;
  // link_ is rechecked each pass because a handler may close the link. The loop stops once the
  // socket is drained or after limit passes, e.g. at most 512 passes under a flood.
  for (int pass = 0; pass < limit && link_ && Readable(Link()->SocketHandle()); ++pass) {
    Link()->ReceivePending();
  }
  NoteWord(silenceBefore, wordsBefore);
}

// The clock is read for the first word after each tick only (and for the
// very first word), so a flood costs no clock reads: the time is right to
// within the second the link counts silence in.
void Session::NoteWord(int silenceTicksBefore, uint32_t eventDatagramsBefore) {
  if (!link_ || Link()->State().EventDatagrams == eventDatagramsBefore) return;
  // Silence above zero before the read means this is the first word since a tick; otherwise the
  // stored tick stands, so 300 words in one second cost one TickCount read.
  if (silenceTicksBefore != 0 || !lastWordTick_) lastWordTick_ = host_.TickCount();
}

std::optional<double> Session::LastWordTime() {
  if (!lastWordTick_) return std::nullopt;
  // The elapsed milliseconds divided by 86,400,000 ms per day give the date-time's day unit; e.g.
  // 43,200,000 ms ago subtracts 0.5.
  const uint32_t ago = host_.TickCount() - *lastWordTick_;
  return host_.DateTime() - static_cast<double>(ago) / 86400000.0;
}

void Session::Tick() {
  {
    // The guard covers only the link's Tick, so set-aside links are ended before the calls age and
    // observers hear OnTick.
    const LinkUse use(*this);
    if (link_) Link()->Tick();
  }
  calls_.TickSecond();
  // The clock is not read when nobody listens.
  if (observers_.empty()) return;
  const SessionTick tick{host_.DateTime()};
  Publish([&tick](SessionObserver& observer) { observer.OnTick(tick); });
}

bool Session::ReloadCalls() {
  const LinkUse use(*this);
  return link_ && Link()->ReloadCalls();
}

void Session::ClearMissed() {
  // An empty list is neither cleared nor announced; rows is counted before Clear so the event can
  // say how many went.
  const int rows = missedList_.RowCount();
  if (rows == 0) return;
  missedList_.Clear();
  if (observers_.empty()) return;
  const MissedCallsCleared cleared{rows, host_.DateTime()};
  Publish([&cleared](SessionObserver& observer) { observer.OnMissedCallsCleared(cleared); });
}

bool Session::IsLoggedIn() const { return link_ && Link()->IsLoggedIn(); }

void Session::Logout() {
  const LinkUse use(*this);
  if (link_) Link()->Logout();
}

bool Session::Login(uint32_t address, const char* password) {
  const LinkUse use(*this);
  return link_ && Link()->Login(address, password);
}

void Session::RequestCallList() {
  const LinkUse use(*this);
  if (link_) Link()->RequestCallList();
}

ConnectionState Session::State() const {
  if (!link_) return ConnectionState::NoLink;
  if (!Link()->IsLoggedIn()) {
    // loginPending_ is true from LoginSent until LoggedIn, LoggedOut or NoAnswer, and CloseLink
    // resets it.
    return loginPending_ ? ConnectionState::Connecting : ConnectionState::LoggedOut;
  }
  return Synchronised() ? ConnectionState::Synchronised : ConnectionState::WaitingForCallList;
}

bool Session::Synchronised() const {
  return link_ && Link()->IsLoggedIn() && Link()->State().SyncWait == 0;
}

uint32_t Session::Address() const { return link_ ? Link()->State().Address : 0; }

int Session::SystemFamily() const { return link_ ? Link()->SystemFamily() : 0; }

const WhoIsID& Session::Identity() const { return link_ ? Link()->LastIdentity() : NoIdentity(); }

uint64_t Session::StrangerDatagrams() const {
  // The totals of closed links plus the live link's own.
  return closedLinksStrangers_ + (link_ ? Link()->StrangerDatagrams() : 0);
}

uint64_t Session::TooLongCallLists() const {
  return closedLinksTooLong_ + (link_ ? Link()->TooLongTransfers() : 0);
}

int Session::TicksUntilRelogin() const { return link_ ? Link()->TicksUntilRelogin() : -1; }

void Session::Subscribe(SessionObserver& observer) {
  // A repeated subscription is ignored. The first subscriber makes the session the manager's
  // observer, so call events are fanned out only while someone listens.
  if (std::find(observers_.begin(), observers_.end(), &observer) != observers_.end()) return;
  observers_.push_back(&observer);
  calls_.SetObserver(this);
}

void Session::Unsubscribe(SessionObserver& observer) {
  auto it = std::find(observers_.begin(), observers_.end(), &observer);
  if (it == observers_.end()) return;
  if (publishing_ > 0) {
    *it = nullptr;  // taken out once the delivery under way is over
  } else {
    observers_.erase(it);
  }
  // When no slot holds an observer, the manager stops calling the session.
  if (std::all_of(observers_.begin(), observers_.end(),
                  [](const SessionObserver* o) { return o == nullptr; })) {
    calls_.SetObserver(nullptr);
  }
}

template <typename Deliver>
void Session::Publish(Deliver deliver) {
  // publishing_ counts nested deliveries, since a handler may cause another event.
  ++publishing_;
  // By index: a handler may subscribe another observer, which appends.
  for (size_t i = 0; i < observers_.size(); ++i) {
    // Nulled slots are skipped; an observer added during delivery is reached in the same pass,
    // since the size is read again each round.
    if (observers_[i] != nullptr) deliver(*observers_[i]);
  }
  // The nulled slots are erased only when the outermost delivery ends.
  if (--publishing_ == 0) std::erase(observers_, nullptr);
}

void Session::OnCallShown(const CallShown& event) {
  Publish([&event](SessionObserver& observer) { observer.OnCallShown(event); });
}

void Session::OnCallChanged(const CallChanged& event) {
  Publish([&event](SessionObserver& observer) { observer.OnCallChanged(event); });
}

void Session::OnCallRemoved(const CallRemoved& event) {
  Publish([&event](SessionObserver& observer) { observer.OnCallRemoved(event); });
}

void Session::OnMissedCallAdded(const MissedCallAdded& event) {
  Publish([&event](SessionObserver& observer) { observer.OnMissedCallAdded(event); });
}

void Session::OnLinkEvent(const MgNIC& link, LinkEvent event) {
  // loginPending_ is kept even with no subscribers, since State reads it.
  switch (event) {
    case LinkEvent::LoginSent:
      loginPending_ = true;
      break;
    case LinkEvent::LoggedIn:
    case LinkEvent::LoggedOut:
    case LinkEvent::NoAnswer:
      loginPending_ = false;
      break;
    default:
      break;
  }
  if (observers_.empty()) return;
  const MgNICState& state = link.State();
  ReloginReason relogin = ReloginReason::None;
  if (event == LinkEvent::ReloginStarted) {
    // Silence above the link's limit marks a silence re-login; any other re-login is counted as
    // the daily renewal.
    relogin = state.SilenceTicks > MgNIC::kSilenceLimit ? ReloginReason::Silence
                                                        : ReloginReason::DailyRenewal;
  }
  // The event holds references to caption_ and to the link's identity, valid only while the
  // handlers run.
  const LinkStateChanged changed{event,
                                 relogin,
                                 state.LoggedIn,
                                 state.LoggedIn && state.SyncWait == 0,
                                 state.Address,
                                 caption_,
                                 state.SystemFamily,
                                 link.LastIdentity(),
                                 link.TicksUntilRelogin(),
                                 host_.DateTime()};
  Publish([&changed](SessionObserver& observer) { observer.OnLinkStateChanged(changed); });
}

}  // namespace linnet
