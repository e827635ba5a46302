// The session on a virtual clock: the program's sequences over the link, the
// stop while a wait of the link runs, the events it publishes and its
// read-only state. The link has no socket here: the system's datagrams are
// handed to its handlers, inside the session's waits where the sequence
// needs them.
#include "session/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/call_record.h"
#include "calls/in_memory_row_list.h"
#include "platform/udp_socket/udp_socket.h"
#include "support/fake_link_host.h"
#include "support/loopback_rig.h"
#include "support/system_packets.h"
#include "support/system_voice.h"

namespace linnet::testsupport {
namespace {

// CALL lines: an outgoing call dialling, the same answered, and an incoming
// call ringing at Sales.
const std::string kDialling =
    "CALL: 17.3 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Line 1\" [] (2.0) "
    "xxxxxxxxx=9012345 () xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=4000 xxxxxx=7";
// The same call as kDialling, now answered. The row's status cell becomes "Conn", and the image
// and stateA change from 7 to 2.
const std::string kAnswered =
    "CALL: 17.3 xxxxx=2 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Line 1\" [] (2.0) "
    "xxxxxxxxx=9012345 () xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=9000 xxxxxx=2";
// An incoming call ringing at Sales. Its key is already three parts ("40.2.1"), while "17.3" is
// reported as "17.3.0".
const std::string kRinging =
    "CALL: 40.2.1 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Line 2\" (2.0) xxxx=\"Sales\" [] (0.0) "
    "xxxxxxxxx=305 () xxxxxxxxxx=01632960456 (Harper) xxxxxxxx=1 Time=2000 xxxxxx=1";

// Builds a discovery reply for the loopback address with the given system name.
std::string Discovery(const std::string& name) {
  return "mac=\"00:0a:0b:0c:0d:0e\" ipa=\"127.0.0.1\" type=\"TORRENT SUITE\" name=\"" + name +
         "\"\r\n";
}

// Every event as a short word, and the last payloads as copies.
class EventLog : public SessionObserver {
 public:
  void OnCallShown(const CallShown& e) override {
    words.push_back("shown " + e.key.Text());
    lastRow = e.row.texts;
    lastImage = e.row.image;
    lastView = e.view;
    lastTime = e.time;
    lastStateA = e.record.stateA;
  }
  // A change whose source is the tick is logged as "aged" and any other as "changed". This lets
  // the tests tell the clock's per-second update from one caused by a line.
  void OnCallChanged(const CallChanged& e) override {
    words.push_back(std::string(e.source == CallChangeSource::Tick ? "aged " : "changed ") +
                    e.key.Text());
    lastRow = e.row.texts;
    lastImage = e.row.image;
    lastChanged = e.changed;
    lastViewGiven = e.view != nullptr;
    lastStateA = e.record.stateA;
  }
  void OnCallRemoved(const CallRemoved& e) override {
    words.push_back("removed " + e.key.Text() + " " + CallRemovalName(e.reason));
    lastRow = e.row.texts;
  }
  void OnMissedCallAdded(const MissedCallAdded& e) override {
    words.push_back("missed " + e.key.Text());
    lastRow = e.row.texts;
    lastView = e.view;
  }
  void OnMissedCallsCleared(const MissedCallsCleared& e) override {
    words.push_back("missed cleared " + std::to_string(e.rows));
  }
  void OnTick(const SessionTick&) override { words.push_back("tick"); }
  // Every link event is kept in order. The relogin reason is kept only for ReloginStarted, the
  // retry delay only for NoAnswer, and the identity only for SystemIdentified. The login and sync
  // flags are overwritten on each event.
  void OnLinkStateChanged(const LinkStateChanged& e) override {
    links.push_back(e.event);
    if (e.event == LinkEvent::ReloginStarted) reasons.push_back(e.relogin);
    if (e.event == LinkEvent::NoAnswer) retryIn.push_back(e.ticksUntilRelogin);
    if (e.event == LinkEvent::SystemIdentified) {
      identified =
          e.caption + " " + std::to_string(e.family) + " " + WhoIsID::Text(e.identity.name);
    }
    lastLoggedIn = e.loggedIn;
    lastSynchronised = e.synchronised;
  }

  std::vector<std::string> words;
  std::vector<LinkEvent> links;
  std::vector<ReloginReason> reasons;
  std::vector<int> retryIn;
  std::string identified;
  std::vector<std::string> lastRow;
  int lastImage = -1;
  CallView lastView;
  unsigned lastChanged = 0;
  bool lastViewGiven = false;
  double lastTime = 0;
  uint32_t lastStateA = 0;
  bool lastLoggedIn = false;
  bool lastSynchronised = false;
};

class SessionCoreTest : public ::testing::Test {
 protected:
  SessionCoreTest() {
    // A fixed clock origin makes the time cells predictable: the first dialling row reads 11:59.
    host.Clock().SetDateTimeOrigin(45413.5);  // 2024-05-01 12:00
    session.OpenLink(nullptr, LinkSocket::None);
    session.Subscribe(log);
  }
  // The destructor body runs before any member is destroyed, so log is unsubscribed while both log
  // and the session still exist.
  ~SessionCoreTest() override { session.Unsubscribe(log); }

  MgNIC& Link() { return *session.Link(); }
  void Frame(const Bytes& bytes) { system.Frame(Link(), bytes); }
  void LogIn() { system.LogIn(Link()); }
  void Line(const std::string& text) { system.Line(Link(), text); }
  void Transfer(const std::string& text) { system.Transfer(Link(), text); }
  // Logged in and taking the live stream, as after a start-up.
  void Live() {
    // Logs in directly, without any of the session's sequences. No call-list request is pending,
    // so the session counts as synchronised straight away.
    system.Restart();
    LogIn();
    ASSERT_TRUE(session.Synchronised());
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) session.Tick();
  }
  size_t Count(LinkEvent event) const {
    return static_cast<size_t>(std::count(log.links.begin(), log.links.end(), event));
  }

  FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  Session session{host, active, missed};
  EventLog log;
  SystemVoice system;
};

// ---- the start-up, Refresh and the Open command's sequence ------------------

TEST_F(SessionCoreTest, StartLogsInPausesServingEventsThenIdentifiesAndSubscribes) {
  uint32_t loggedInAt = 0;
  uint32_t identifyAt = 0;
  // The hook tells the phases apart by login state, by an unidentified family (0) and by whether
  // the timer is off. It answers the login in the first wait and the identification inside WhoIs's
  // wait.
  host.onProcessMessages = [&] {
    if (!Link().IsLoggedIn()) {
      LogIn();
      loggedInAt = host.TickCount();
    } else if (Link().SystemFamily() == 0 && !host.timerOn) {
      identifyAt = host.TickCount();  // inside WhoIs's wait (it stops the timer)
      Transfer(Discovery("Front Desk"));
    }
  };
  EXPECT_TRUE(session.Start(kLoopbackAddress, "lanterns"));

  // The login is answered at the end of the first 175 ms step. After that come 350 one-millisecond
  // pauses with the timer on, then WhoIs's 250 ms step: 175 + 350 + 250 = 775.
  EXPECT_EQ(loggedInAt, 175u);
  // 350 ms served, 1 ms at a time, with the timer left running, then WhoIs.
  EXPECT_EQ(identifyAt, 175u + 350u + 250u);
  std::vector<uint32_t> sleeps{175};
  sleeps.insert(sleeps.end(), 350, 1);
  sleeps.push_back(250);
  EXPECT_EQ(host.sleeps, sleeps);
  // The timer goes off for the login, back on for the pause, off again for WhoIs and on at the
  // end.
  EXPECT_EQ(host.timerHistory, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(log.links,
            (std::vector<LinkEvent>{LinkEvent::LoginSent, LinkEvent::LoggedIn,
                                    LinkEvent::SystemIdentified, LinkEvent::CallListRequested}));
  // The identified text is the caption, the system family (2) and the name from the discovery
  // reply.
  EXPECT_EQ(log.identified, "Linnet [Front Desk] 2 Front Desk");
  EXPECT_EQ(session.Caption(), "Linnet [Front Desk]");
  EXPECT_EQ(session.State(), ConnectionState::WaitingForCallList);
}

TEST_F(SessionCoreTest, StartWithoutAnAnswerGoesNoFurther) {
  EXPECT_FALSE(session.Start(kLoopbackAddress, "lanterns"));
  // Eleven unanswered 175 ms login steps, 1925 ms in all. Start shows no message box, unlike
  // ChooseSystem.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(11, 175));
  EXPECT_EQ(log.links, (std::vector<LinkEvent>{LinkEvent::LoginSent, LinkEvent::NoAnswer}));
  ASSERT_EQ(log.retryIn.size(), 1u);
  EXPECT_EQ(log.retryIn[0], 71 - 0) << "the silence re-login is next, 71 ticks on";
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(session.State(), ConnectionState::LoggedOut);
}

TEST_F(SessionCoreTest, ChooseSystemLogsOutLogsInPausesAndRefreshes) {
  Live();
  host.ClearRecords();
  log.links.clear();
  bool confirmed = false;
  host.onProcessMessages = [&] {
    if (!Link().IsLoggedIn() && !confirmed) {
      system.Restart();
      LogIn();
      confirmed = true;
    }
  };
  // 0x7F000002 is 127.0.0.2. The new address and password are stored in the link's state.
  EXPECT_TRUE(session.ChooseSystem(0x7F000002, "other"));
  EXPECT_EQ(Link().State().Address, 0x7F000002u);
  EXPECT_STREQ(Link().State().Password, "other");
  // Logout's 100 ms, one login step, 250 ms served, then WhoIs's wait in full
  // (nothing identifies the system here).
  std::vector<uint32_t> sleeps{100, 250};
  sleeps.insert(sleeps.end(), 250, 1);
  sleeps.insert(sleeps.end(), 14, 250);
  EXPECT_EQ(host.sleeps, sleeps);
  EXPECT_EQ(log.links, (std::vector<LinkEvent>{LinkEvent::LoggedOut, LinkEvent::LoginSent,
                                               LinkEvent::LoggedIn, LinkEvent::CallListRequested}));
}

TEST_F(SessionCoreTest, ChooseSystemWithoutAnAnswerSaysSoAndDoesNotRefresh) {
  EXPECT_FALSE(session.ChooseSystem(kLoopbackAddress, "wrong"));
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].text, "No Response from IP address.");
  // Fourteen unanswered 250 ms steps, 3.5 s, end in the message box and a NoAnswer event, and no
  // call-list request follows.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(14, 250));
  EXPECT_EQ(Count(LinkEvent::CallListRequested), 0u);
  EXPECT_EQ(Count(LinkEvent::NoAnswer), 1u);
}

// With no link every sequence and command returns at once without sleeping. Tick still publishes
// its event, because the calls age regardless.
TEST_F(SessionCoreTest, WithoutALinkTheSequencesAndCommandsDoNothing) {
  session.CloseLink();
  EXPECT_FALSE(session.Start(kLoopbackAddress, "lanterns"));
  session.Refresh();
  EXPECT_FALSE(session.ChooseSystem(kLoopbackAddress, "lanterns"));
  EXPECT_FALSE(session.Login(kLoopbackAddress, "lanterns"));
  EXPECT_FALSE(session.ReloadCalls());
  session.Logout();
  session.RequestCallList();
  session.ReceivePending();
  session.ReceiveAll();
  session.Tick();
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(session.State(), ConnectionState::NoLink);
  EXPECT_EQ(session.SocketHandle(), -1);
  EXPECT_EQ(session.TicksUntilRelogin(), -1);
  EXPECT_EQ(log.words, std::vector<std::string>{"tick"}) << "the calls still age";
}

// ---- stopping while a wait of the link runs ---------------------------------

TEST_F(SessionCoreTest, ClosingInsideTheStartupLoginEndsTheLinkOnlyAfterTheWait) {
  // Closing inside the login wait clears HasLink at once, but the wait goes on over the old link.
  // That link logs out (the 100 ms sleep) once the wait ends, and the pause and Refresh are
  // skipped.
  host.onProcessMessages = [&] {
    if (!session.HasLink()) return;
    LogIn();
    session.CloseLink();
    EXPECT_FALSE(session.HasLink());
    // The link in the wait is still there: the wait goes on over it.
    EXPECT_EQ(log.links.back(), LinkEvent::LoggedIn);
  };
  EXPECT_TRUE(session.Start(kLoopbackAddress, "lanterns"));
  // No pause, no Refresh; the link that was logged in logged out as it went.
  EXPECT_EQ(host.sleeps, (std::vector<uint32_t>{175, 100}));
  EXPECT_EQ(log.links, (std::vector<LinkEvent>{LinkEvent::LoginSent, LinkEvent::LoggedIn,
                                               LinkEvent::LoggedOut}));
  EXPECT_EQ(session.State(), ConnectionState::NoLink);
  EXPECT_EQ(host.Caption(), "Linnet");

  // A new link after all that.
  EXPECT_TRUE(session.OpenLink(nullptr, LinkSocket::None));
  // After the close, a new link can be opened and starts logged out.
  EXPECT_EQ(session.State(), ConnectionState::LoggedOut);
}

TEST_F(SessionCoreTest, ClosingInsideRefreshSkipsTheCallListRequest) {
  Live();
  // Closing inside Refresh's wait logs the link out and stops the sequence before it requests the
  // call list.
  host.onProcessMessages = [&] { session.CloseLink(); };
  session.Refresh();
  EXPECT_FALSE(session.HasLink());
  EXPECT_EQ(Count(LinkEvent::CallListRequested), 0u);
  EXPECT_EQ(Count(LinkEvent::LoggedOut), 1u);
}

TEST_F(SessionCoreTest, ClosingInsideTheTicksReloginEndsTheLinkAfterTheTick) {
  Live();
  Line(kDialling);
  host.onProcessMessages = [&] { session.CloseLink(); };
  // The 71st silent tick starts the re-login, and the link is closed inside its wait. The tick
  // still finishes and publishes its event afterwards.
  Ticks(71);  // silence: the 71st tick logs out and tries again
  EXPECT_FALSE(session.HasLink());
  EXPECT_EQ(Count(LinkEvent::ReloginStarted), 1u);
  EXPECT_EQ(log.words.back(), "tick") << "the calls' second ran after the link was gone";
}

TEST_F(SessionCoreTest, ClosingReopeningAndClosingInsideOneWaitEndsBothLinksAfterIt) {
  host.onProcessMessages = [&] {
    // Only the first wait acts. It closes the first link, opens a second, hands that link a frame
    // and closes it too. Both links log out once the wait is over.
    if (!session.HasLink() || host.processMessagesCalls > 1) return;
    LogIn();
    session.CloseLink();
    session.OpenLink(nullptr, LinkSocket::None);
    const Bytes first = PlainFrame(1, 6);
    session.Link()->HandleEventFrame(first.data(), static_cast<long>(first.size()));
    session.CloseLink();
  };
  session.Start(kLoopbackAddress, "lanterns");
  EXPECT_FALSE(session.HasLink());
  EXPECT_EQ(Count(LinkEvent::LoggedOut), 2u) << "each link logged out as it ended";
}

// ---- call events --------------------------------------------------------------

TEST_F(SessionCoreTest, CallEventsCarryTheKeyTheViewTheRowAndTheRecord) {
  Live();
  Line(kDialling);
  // The key "17.3" gains a third part, ".0", in its text.
  ASSERT_EQ(log.words, std::vector<std::string>{"shown 17.3.0"});
  ASSERT_EQ(active.RowCount(), 1);
  const Row row = active.RowAt(0);
  EXPECT_EQ(log.lastRow, active.Texts(row));
  // Cells in order: time, A end with extension, number, line, direction, status, length.
  EXPECT_EQ(log.lastRow, (std::vector<std::string>{"11:59", "Reception [201]", "9012345", "Line 1",
                                                   "Out", "Dial", "00:04"}));
  EXPECT_EQ(log.lastImage, 7);
  EXPECT_EQ(log.lastView.direction, "Out");
  EXPECT_EQ(log.lastView.number, "9012345");
  EXPECT_EQ(log.lastStateA, 7u);
  EXPECT_DOUBLE_EQ(log.lastTime, host.DateTime());

  Line(kAnswered);
  EXPECT_EQ(log.words.back(), "changed 17.3.0");
  EXPECT_EQ(log.lastRow[5], "Conn");
  // CellBit(n) marks texts[n + 1]: status (texts[5]) and length (texts[6]) are bits 4 and 5.
  EXPECT_EQ(log.lastChanged, CellBit(4) | CellBit(5) | kImageBit) << "status, length, image";
  EXPECT_TRUE(log.lastViewGiven);
  EXPECT_EQ(log.lastStateA, 2u);

  // The same line again still publishes a change event, with an empty change mask.
  Line(kAnswered);  // written again, the same texts: still a change, of nothing
  EXPECT_EQ(log.words.back(), "changed 17.3.0");
  EXPECT_EQ(log.lastChanged, 0u);

  Line("CALL: 17.3 Deleted");
  EXPECT_EQ(log.words.back(), "removed 17.3.0 deleted");
  // The removal carries the row as it was last shown.
  EXPECT_EQ(log.lastRow[5], "Conn") << "the row as it was";
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(log.words.size(), 4u);
}

TEST_F(SessionCoreTest, AnUnansweredIncomingCallIsMissedThenRemoved) {
  Live();
  Line(kRinging);
  Line("CALL: 40.2.1 Deleted");
  // The unanswered incoming call becomes a missed row before its removal is published.
  EXPECT_EQ(log.words,
            (std::vector<std::string>{"shown 40.2.1", "missed 40.2.1", "removed 40.2.1 deleted"}));
  ASSERT_EQ(missed.RowCount(), 1);
  EXPECT_EQ(missed.TextsAt(0)[1], "Sales");
  EXPECT_EQ(log.lastView.direction, "In");

  session.ClearMissed();
  // The second clear finds no rows and publishes nothing, so only one "missed cleared" event
  // appears.
  session.ClearMissed();  // nothing left: nothing to say
  EXPECT_EQ(log.words.back(), "missed cleared 1");
  EXPECT_EQ(missed.RowCount(), 0);
  EXPECT_EQ(log.words.size(), 4u);
}

TEST_F(SessionCoreTest, RemovalsSayWhetherASweepALogoutOrAReloadTookTheCall) {
  Live();
  Line(kDialling);
  Line(kRinging);
  // A full list without the outgoing call sweeps it away and counts one received call list.
  Transfer(std::string(kRinging) + "\r\n");  // a full list without the outgoing call
  EXPECT_EQ(log.words.back(), "removed 17.3.0 swept");
  EXPECT_EQ(session.CallListsReceived(), 1u);

  session.Logout();
  EXPECT_EQ(log.words.back(), "removed 40.2.1 cleared");

  Live();
  Line(kRinging);
  // ReloadCalls clears the shown calls and then requests a new list.
  EXPECT_TRUE(session.ReloadCalls());
  EXPECT_EQ(log.words.back(), "removed 40.2.1 cleared");
  EXPECT_EQ(log.links.back(), LinkEvent::CallListRequested);
}

TEST_F(SessionCoreTest, ASecondAgesTheShownCallsThenTicks) {
  Live();
  Line(kDialling);
  session.Tick();
  EXPECT_EQ(log.words, (std::vector<std::string>{"shown 17.3.0", "aged 17.3.0", "tick"}));
  // A second of ageing moves the length cell from 00:04 to 00:05, bit 5 only. Ageing comes with no
  // view.
  EXPECT_EQ(log.lastRow[6], "00:05");
  EXPECT_EQ(log.lastChanged, CellBit(5));
  EXPECT_FALSE(log.lastViewGiven);
}

TEST_F(SessionCoreTest, HiddenCallsAreNeverReported) {
  Live();
  // A RAS call (A end kind 1) with RAS calls hidden: no view, no row, no event.
  Line(
      "CALL: 18.3 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Dial-in\" (1.0) xxxx=\"Line 1\" [] (2.0) "
      "xxxxxxxxx=9012345 () xxxxxxxxxx=201 () xxxxxxxx=0 Time=1000 xxxxxx=2");
  Line("CALL: 18.3 Deleted");
  EXPECT_TRUE(log.words.empty());
}

// Counts every caption and cell read, to show whether rows are built for events.
class CountingRowList : public InMemoryRowList {
 public:
  std::string Caption(Row row) const override {
    ++reads;
    return InMemoryRowList::Caption(row);
  }
  std::string Cell(Row row, int index) const override {
    ++reads;
    return InMemoryRowList::Cell(row, index);
  }
  mutable int reads = 0;
};

// Rows are read to build event payloads only while someone is subscribed.
TEST(SessionEvents, NothingIsBuiltWhileNobodyListens) {
  FakeLinkHost host;
  CountingRowList active;
  InMemoryRowList missed;
  Session session(host, active, missed);
  session.OpenLink(nullptr, LinkSocket::None);
  CallRecordMgr& calls = session.Calls();
  calls.HandleCallLine(kDialling.data(), kDialling.size());
  calls.HandleCallLine(kAnswered.data(), kAnswered.size());
  session.Tick();
  EXPECT_EQ(active.reads, 0);

  EventLog log;
  session.Subscribe(log);
  calls.HandleCallLine(kDialling.data(), kDialling.size());
  EXPECT_GT(active.reads, 0);
  session.Unsubscribe(log);
  active.reads = 0;
  calls.HandleCallLine(kAnswered.data(), kAnswered.size());
  EXPECT_EQ(active.reads, 0);
}

// An observer may unsubscribe inside its own handler. It hears only the first call, and the others
// still hear every event.
TEST_F(SessionCoreTest, SeveralSubscribersHearTheSameAndMayLeaveFromAHandler) {
  class LeavesAtOnce : public SessionObserver {
   public:
    explicit LeavesAtOnce(Session& session) : session_(session) {}
    void OnCallShown(const CallShown&) override {
      ++heard;
      session_.Unsubscribe(*this);
    }
    int heard = 0;

   private:
    Session& session_;
  };
  LeavesAtOnce leaves(session);
  EventLog other;
  session.Subscribe(leaves);
  session.Subscribe(other);
  Live();
  Line(kDialling);
  Line(kRinging);
  EXPECT_EQ(leaves.heard, 1);
  EXPECT_EQ(other.words, (std::vector<std::string>{"shown 17.3.0", "shown 40.2.1"}));
  EXPECT_EQ(log.words, other.words);
  session.Unsubscribe(other);
}

// ---- link events and the read-only state --------------------------------------

TEST_F(SessionCoreTest, ReloginsSayWhySilenceOrTheDailyRenewal) {
  Live();
  // After 70 silent ticks one tick remains. The 71st logs in again, gets no answer and schedules
  // the next try 9 ticks on.
  Ticks(70);
  EXPECT_EQ(session.TicksUntilRelogin(), 1);
  session.Tick();  // 71 s without a word
  ASSERT_EQ(log.reasons, std::vector<ReloginReason>{ReloginReason::Silence});
  ASSERT_EQ(log.retryIn, std::vector<int>{9}) << "no answer: the next try 9 ticks on";
  EXPECT_EQ(session.TicksUntilRelogin(), 9);

  // Back, and a day of talk without a call-list request.
  system.Restart();
  LogIn();
  // A request made between ticks is renewed on the 86401st tick after it. After 86400 ticks with
  // the system talking, one tick remains.
  Link().RequestCallList();
  for (int tick = 0; tick < 86400; ++tick) {
    LogIn();
    session.Tick();
  }
  EXPECT_EQ(session.TicksUntilRelogin(), 1);
  LogIn();
  session.Tick();
  EXPECT_EQ(log.reasons,
            (std::vector<ReloginReason>{ReloginReason::Silence, ReloginReason::DailyRenewal}));
  EXPECT_EQ(log.retryIn.back(), 16) << "a failed renewal is tried again 16 ticks on";
}

// A login with no pending request reads as Synchronised. A request holds the state at
// WaitingForCallList until the sync line arrives.
TEST_F(SessionCoreTest, StateFollowsTheLoginTheRequestAndTheSyncLine) {
  EXPECT_EQ(session.State(), ConnectionState::LoggedOut);
  std::vector<ConnectionState> inWait;
  host.onProcessMessages = [&] {
    inWait.push_back(session.State());
    LogIn();
  };
  session.Login(kLoopbackAddress, "lanterns");
  EXPECT_EQ(inWait, std::vector<ConnectionState>{ConnectionState::Connecting});
  EXPECT_EQ(session.State(), ConnectionState::Synchronised);
  EXPECT_TRUE(log.lastLoggedIn);
  session.RequestCallList();
  EXPECT_EQ(session.State(), ConnectionState::WaitingForCallList);
  EXPECT_FALSE(log.lastSynchronised);
  Line("CALLSYNC: ln02\r\n");
  EXPECT_EQ(session.State(), ConnectionState::Synchronised);
  EXPECT_TRUE(log.lastSynchronised);
  EXPECT_EQ(session.Address(), kLoopbackAddress);
  session.Logout();
  EXPECT_EQ(session.State(), ConnectionState::LoggedOut);
}

TEST_F(SessionCoreTest, CallsRefusedAtTheLimitAreCountedAndNeverReported) {
  Live();
  // With a limit of one live call, a second call is refused and counted. It gets no row and no
  // event, while the held call keeps changing.
  session.Calls().SetLiveCallLimit(1);
  Line(kDialling);
  Line(kRinging);   // a second call while one is held: refused
  Line(kAnswered);  // the held call still changes
  EXPECT_EQ(session.RefusedCalls(), 1u);
  EXPECT_EQ(active.RowCount(), 1);
  EXPECT_EQ(log.words, (std::vector<std::string>{"shown 17.3.0", "changed 17.3.0"}));
}

TEST(SessionOverLoopback, DatagramsOfStrangersAreCountedOverEveryLink) {
  LoopbackRig rig;
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  ASSERT_TRUE(rig.Connect());
  EXPECT_EQ(rig.GetSession().StrangerDatagrams(), 0u);
  UdpSocket stranger;
  std::string error;
  ASSERT_TRUE(stranger.Open(0x7F000002, 0, &error)) << error;
  const Bytes empty = {0x00, 0x03, 0x00, 0x01};  // an empty call list
  auto send = [&] {
    stranger.SendTo(kLoopbackAddress, rig.Link().LocalPort(), empty.data(), empty.size());
    rig.Pump();
  };
  send();
  send();
  EXPECT_EQ(rig.GetSession().StrangerDatagrams(), 2u);
  EXPECT_EQ(rig.Link().StrangerDatagrams(), 2u);

  // A new link counts from 0; the session keeps the closed one's.
  Session& session = rig.GetSession();
  session.CloseLink();
  // The session's total keeps the closed link's count and adds the new link's: 2 + 1 = 3.
  EXPECT_EQ(session.StrangerDatagrams(), 2u);
  ASSERT_TRUE(session.OpenLink(&error)) << error;
  ASSERT_TRUE(session.Start(kLoopbackAddress, "lanterns"));
  send();
  EXPECT_EQ(rig.Link().StrangerDatagrams(), 1u);
  EXPECT_EQ(session.StrangerDatagrams(), 3u);
}

TEST(SessionOverLoopback, TheLastWordIsWhenTheSystemLastSpoke) {
  LoopbackRig rig;
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  EXPECT_FALSE(rig.GetSession().LastWordTime().has_value());
  ASSERT_TRUE(rig.Connect());
  const std::optional<double> heard = rig.GetSession().LastWordTime();
  ASSERT_TRUE(heard.has_value());
  // The last-word time is in days, so a tolerance of 1.0 / 86400 is one second.
  EXPECT_NEAR(*heard, rig.Clock().DateTime(), 1.0 / 86400);

  rig.Sim().Silence(10000);
  rig.Seconds(5);
  ASSERT_TRUE(rig.GetSession().LastWordTime().has_value());
  // Five silent seconds leave the last-word time where it was, to within a millisecond, and the
  // link's silence count at 5.
  EXPECT_NEAR(*rig.GetSession().LastWordTime(), *heard, 0.001 / 86400);
  EXPECT_EQ(rig.Link().State().SilenceTicks, 5);
}

}  // namespace
}  // namespace linnet::testsupport
