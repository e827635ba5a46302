/*
 * Drives MgNIC's session logic against a fake host and a recording call sink. It covers login and
 * logout, sync and sequence tracking of event frames, the counters advanced by Tick, and file
 * transfers that carry call lists or discovery replies. Tests feed frames, blocks and transfers
 * through fixture helpers. They then read back what the host recorded (sleeps, timer switches,
 * beeps, message boxes, captions, events), the sink's trace and the link's State counters. The
 * host's onProcessMessages hook runs inside the link's wait loops, so a test can answer a login or
 * WhoIs while the link is still waiting. One tick stands for a second, as the ten-tick and
 * 86400-tick limits show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace linnet::testsupport {
namespace {

using Kind = RecordingCallSink::Kind;

// ---- Login -----------------------------------------------------------------

TEST_F(SessionTest, OnlySequenceOneOfAnyTypeButFiveConfirmsALogin) {
  struct Case {
    uint32_t sequence;
    uint32_t type;
    bool loggedIn;
  } cases[] = {{1, 2, true},  {1, 6, true},  {1, 0, true},  {1, 7, true},
               {1, 5, false}, {2, 2, false}, {2, 6, false}, {0, 6, false}};
  // Sequence 1 confirms a login for types 0, 2, 6 and 7 but not for type 5; sequences 0 and 2
  // confirm nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sequence " << c.sequence << " type " << c.type);
    // A fresh link for each case, so a login confirmed by one case cannot carry into the next.
    link = std::make_unique<MgNIC>(host, calls, LinkPorts{});
    Frame(PlainFrame(c.sequence, c.type));
    EXPECT_EQ(link->IsLoggedIn(), c.loggedIn);
  }
}

TEST_F(SessionTest, LoginWaitEndsAsSoonAsSequenceOneArrives) {
  bool timerDuringWait = true;
  // The hook records whether the timer was on during the wait and answers on the second poll,
  // after which the wait stops with two 250 ms sleeps recorded.
  host.onProcessMessages = [&] {
    timerDuringWait = host.timerOn;
    if (host.processMessagesCalls == 2) LogIn();
  };
  EXPECT_TRUE(link->Login(kLoopbackAddress, "secret"));
  EXPECT_EQ(host.sleeps, (std::vector<uint32_t>{250, 250}));
  EXPECT_FALSE(timerDuringWait);
  // The timer is switched off for the wait and back on once it ends.
  EXPECT_EQ(host.timerHistory, (std::vector<bool>{false, true}));
  EXPECT_TRUE(host.beeps.empty());
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(host.events, (std::vector<LinkEvent>{LinkEvent::LoginSent, LinkEvent::LoggedIn}));
}

TEST_F(SessionTest, StartupLoginFailsSilentlyAfterItsWait) {
  host.timerOn = false;  // restored to what it was, here off
  EXPECT_FALSE(link->LoginAtStartup(kLoopbackAddress, "secret"));
  // Polled at 0, 175, ..., 1750 ms: eleven sleeps, then 1925 >= 1758.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(11, 175));
  // One message-serving call for each poll, matching the eleven sleeps.
  EXPECT_EQ(host.processMessagesCalls, 11);
  // Both entries are false: the wait turns the timer off, then restores the earlier off state.
  EXPECT_EQ(host.timerHistory, (std::vector<bool>{false, false}));
  // Unlike Login, the start-up variant neither beeps nor shows a box when it fails.
  EXPECT_TRUE(host.beeps.empty());
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SessionTest, FailedLoginBeepsAndSaysNoResponse) {
  EXPECT_FALSE(link->Login(kLoopbackAddress, "secret"));
  // With no answer, Login gives up after fourteen 250 ms sleeps, 3500 ms in all.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(14, 250));
  EXPECT_EQ(host.timerHistory, (std::vector<bool>{false, true}));
  ASSERT_EQ(host.beeps, std::vector<BeepKind>{BeepKind::Stop});
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].text, "No Response from IP address.");
  EXPECT_EQ(host.messageBoxes[0].caption, "Linnet");
  EXPECT_EQ(host.messageBoxes[0].buttons, MessageBoxButtons::Ok);
  EXPECT_EQ(host.messageBoxes[0].icon, MessageBoxIcon::Stop);
}

TEST_F(SessionTest, FailedLoginStaysSilentOnTheFirstRun) {
  // isFirstRun keeps a failed Login from beeping or showing its box.
  host.isFirstRun = true;
  EXPECT_FALSE(link->Login(kLoopbackAddress, "secret"));
  EXPECT_TRUE(host.beeps.empty());
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SessionTest, LoginKeepsAddressAndPasswordUnlessGiven) {
  // First-run mode keeps the unanswered logins below silent.
  host.isFirstRun = true;
  link->LoginAtStartup(0x0A000001, "first");
  // Address 0 and a null password keep the values from the login before.
  link->Login(0, nullptr);
  EXPECT_EQ(State().Address, 0x0A000001u);
  EXPECT_STREQ(State().Password, "first");
  link->Login(0x0A000002, "second");
  EXPECT_EQ(State().Address, 0x0A000002u);
  EXPECT_STREQ(State().Password, "second");
  // The start-up login takes address 0 as given.
  link->LoginAtStartup(0, "third");
  EXPECT_EQ(State().Address, 0u);
}

TEST_F(SessionTest, PasswordIsCutTo255Characters) {
  host.isFirstRun = true;
  const std::string longPassword(300, 'p');
  link->Login(kLoopbackAddress, longPassword.c_str());
  EXPECT_EQ(std::string(State().Password), std::string(255, 'p'));
}

TEST_F(SessionTest, PasswordTooLongForTheLoginFrameIsNotSent) {
  // 243 bytes are too many for the login frame, so no frame is sent at all.
  const std::string password = PasswordWithoutZeroes(243);
  EXPECT_FALSE(link->Login(kLoopbackAddress, password.c_str()));
  EXPECT_EQ(host.Count(LinkEvent::LoginSent), 0u);
  EXPECT_TRUE(host.sleeps.empty());  // no frame, nothing to wait for
  // The refusal is still reported with one message box.
  EXPECT_EQ(host.messageBoxes.size(), 1u);

  // 224 bytes fit the login frame but not the call-list request: refused the
  // same way, since such a login would never subscribe.
  const std::string shorter = PasswordWithoutZeroes(224);
  // Records are cleared so the second refusal is counted on its own.
  host.ClearRecords();
  EXPECT_FALSE(link->Login(kLoopbackAddress, shorter.c_str()));
  EXPECT_EQ(host.Count(LinkEvent::LoginSent), 0u);
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(host.messageBoxes.size(), 1u);
  // Five ticks first, so the zero SubscribeTicks below shows a reset rather than a count that
  // never moved.
  Ticks(5);
  link->RequestCallList();
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(State().SubscribeTicks, 0);  // the counters restart all the same
  EXPECT_EQ(State().SyncWait, 1);
}

TEST_F(SessionTest, OnlyAPasswordThatFitsEveryRequestIsSent) {
  host.isFirstRun = true;
  struct Case {
    size_t length;
    bool sent;
  } cases[] = {{0, true}, {223, true}, {224, false}, {242, false}, {243, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string password = PasswordWithoutZeroes(c.length);
    // Relogin is given no password and is expected to behave like the two calls before it for the
    // same length.
    for (const std::function<void()>& login : std::vector<std::function<void()>>{
             [&] { link->LoginAtStartup(kLoopbackAddress, password.c_str()); },
             [&] { link->Login(kLoopbackAddress, password.c_str()); }, [&] { link->Relogin(); }}) {
      host.ClearRecords();
      login();
      EXPECT_EQ(host.Count(LinkEvent::LoginSent), c.sent ? 1u : 0u);
      // No confirming frame is fed, so none of the paths ends logged in.
      EXPECT_FALSE(link->IsLoggedIn());
    }
  }
}

TEST_F(SessionTest, LogoutClearsCaptionAndCallsAndBlocksWithoutServingMessages) {
  // The discovery reply sets the caption first, so the logout can be seen clearing it.
  Transfer(DiscoveryLine("TORRENT SUITE", "Front Desk"));
  ASSERT_EQ(host.Caption(), "Linnet [Front Desk]");
  LogIn();
  calls.Clear();
  host.ClearRecords();
  link->Logout();
  EXPECT_EQ(host.Caption(), "Linnet");
  EXPECT_FALSE(link->IsLoggedIn());
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"ClearAll"});
  // Logout's only wait is one 100 ms sleep, with no message serving during it.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{100});
  EXPECT_EQ(host.processMessagesCalls, 0);
  EXPECT_EQ(host.Count(LinkEvent::LoggedOut), 1u);
}

TEST_F(SessionTest, DestroyingALoggedInLinkLogsOut) {
  auto other = std::make_unique<MgNIC>(host, calls, LinkPorts{});
  const Bytes first = PlainFrame(1, 6);
  // Sequence 1 of type 6, fed straight in, logs this second link in.
  other->HandleEventFrame(first.data(), static_cast<long>(first.size()));
  calls.Clear();
  other.reset();
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"ClearAll"});
  EXPECT_EQ(host.Count(LinkEvent::LoggedOut), 1u);

  // A link that is not logged in leaves without a word.
  calls.Clear();
  link.reset();
  EXPECT_TRUE(calls.calls.empty());
}

TEST_F(SessionTest, ReloadCallsOnlyWhileLoggedIn) {
  // Before a login, ReloadCalls returns false and neither clears calls nor sends a request.
  EXPECT_FALSE(link->ReloadCalls());
  EXPECT_TRUE(calls.calls.empty());
  EXPECT_EQ(Requests(), 0u);
  LogIn();
  // Once logged in, it clears every call, sends one request and opens the sync wait at 1.
  EXPECT_TRUE(link->ReloadCalls());
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"ClearAll"});
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(State().SyncWait, 1);
}

// ---- Event frames, sync and sequence ----------------------------------------

TEST_F(SessionTest, TenthTextFrameWithoutSyncRepeatsTheRequest) {
  link->RequestCallList();
  ASSERT_EQ(Requests(), 1u);
  // Nine text frames before the sync line raise SyncWait from 1 to 10 without a new request.
  for (uint32_t s = 1; s <= 9; ++s) Text(s, "CALL: 1 dropped\r\n");
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(State().SyncWait, 10);
  // The tenth reaches the limit: the request is sent again and SyncWait restarts at 1.
  Text(10, "CALL: 1 dropped\r\n");
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(State().SyncWait, 1);
  EXPECT_TRUE(calls.Lines().empty());  // lines before the sync line are dropped

  Text(11, "CALLSYNC: ln02\r\n");
  EXPECT_EQ(State().SyncWait, 0);
  EXPECT_EQ(host.Count(LinkEvent::Synchronised), 1u);
  Text(12, "CALL: 2 live\r\n");
  EXPECT_EQ(calls.Lines(), std::vector<std::string>{"CALL: 2 live\r"});
}

TEST_F(SessionTest, OnlyTheExactSyncLineEndsTheWait) {
  struct Case {
    std::string text;
    bool syncs;
  } cases[] = {
      {"CALLSYNC: ln02\r\n", true},
      {"CALLSYNC: ln03\r\n", false},
      {"CALLSYNC: ln02", false},
      {"CALLSYNC: ln02\n", false},
      {"CALLSYNC: ln02\r\nCALL: x", false},
      {"callsync: ln02\r\n", false},
      {"CALLSYNC:  ln02\r\n", false},
      // The text is read up to its first NUL.
      {std::string("CALLSYNC: ln02\r\n\0junk", 21), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh link per case, with a request so that a sync wait is open at 1.
    link = std::make_unique<MgNIC>(host, calls, LinkPorts{});
    link->RequestCallList();
    Text(1, c.text);
    // A text frame that does not sync raises the wait from 1 to 2.
    EXPECT_EQ(State().SyncWait, c.syncs ? 0 : 2);
  }
}

TEST_F(SessionTest, SynchronisedLinkRoutesTextLines) {
  // Right after construction the link counts as synchronised.
  Text(1, "CALL: 7 first\r\n");
  Text(2, "call: 7 lower case\r\n");
  Text(3, "CALLS are not lines\r\n");
  Text(4, "HELLO\r\n");
  // A frame of subtype 161 carries a CALL line too, but it is not routed.
  SystemFrame otherSubtype;
  otherSubtype.sequence = 5;
  otherSubtype.subtype = 161;
  otherSubtype.text = "CALL: 7 other subtype\r\n";
  Frame(otherSubtype.Build());
  // Only an upper-case "CALL: " prefix is routed, and the sink gets each line with its CR but not
  // its LF.
  EXPECT_EQ(calls.Lines(), std::vector<std::string>{"CALL: 7 first\r"});
  EXPECT_EQ(Requests(), 0u);

  // A REFRESH line sends a request and reopens the sync wait, after which CALL lines are dropped
  // again.
  Text(6, "REFRESH: please\r\n");
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(State().SyncWait, 1);
  Text(7, "CALL: 7 while waiting\r\n");
  EXPECT_EQ(calls.Lines().size(), 1u);
}

TEST_F(SessionTest, SequenceGapsCountOnlyMoreThanTenSecondsAfterARequest) {
  link->RequestCallList();
  Text(1, "CALLSYNC: ln02\r\n");
  ASSERT_EQ(Requests(), 1u);
  // SubscribeTicks counts ticks since the request; at 10 a gap is still ignored.
  Ticks(10);
  ASSERT_EQ(State().SubscribeTicks, 10);
  Frame(PlainFrame(5, 6));  // 2 to 4 lost, but too soon to care
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(State().LastSequence, 5u);

  // At 11 ticks the jump from 5 to 9 counts: a new request goes out and SubscribeTicks restarts at
  // 0.
  Ticks(1);
  Frame(PlainFrame(9, 6));
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(State().LastSequence, 9u);
  EXPECT_EQ(State().SubscribeTicks, 0);

  // Even after 11 more ticks, a frame one past the last raises no request.
  Ticks(11);
  Frame(PlainFrame(10, 6));  // no gap
  EXPECT_EQ(Requests(), 2u);
}

TEST_F(SessionTest, FirstFrameAfterConstructionIsNoGap) {
  // Thirty ticks pass the ten-tick limit, yet sequence 1 after LastSequence 0 requests nothing.
  Ticks(30);
  LogIn();
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(SessionTest, LogoutFrameIsOnlyASignOfLife) {
  LogIn();
  Ticks(20);
  ASSERT_EQ(State().SilenceTicks, 20);
  // Type 5 resets SilenceTicks but leaves LastSequence and the login state as they were.
  Frame(PlainFrame(7, 5));
  EXPECT_EQ(State().SilenceTicks, 0);
  EXPECT_EQ(State().LastSequence, 1u);
  EXPECT_TRUE(link->IsLoggedIn());
  Frame(PlainFrame(2, 6));  // judged against 1, not 7
  EXPECT_EQ(Requests(), 0u);

  Frame(PlainFrame(1, 5));  // sequence 1 of type 5 confirms nothing
  link->Logout();
  // After Logout, the same frame still does not log the link in.
  Frame(PlainFrame(1, 5));
  EXPECT_FALSE(link->IsLoggedIn());
}

TEST_F(SessionTest, FrameShorterThanItsHeaderIsDroppedButShowsLife) {
  Ticks(5);
  const Bytes whole = PlainFrame(1, 6);
  // At 20 bytes the frame is shorter than its header, so it is dropped, yet it still resets
  // SilenceTicks.
  link->HandleEventFrame(whole.data(), 20);
  EXPECT_EQ(State().SilenceTicks, 0);
  EXPECT_FALSE(link->IsLoggedIn());
  EXPECT_EQ(State().LastSequence, 0u);

  Ticks(5);
  link->HandleEventFrame(whole.data(), 0);  // a failed read shows nothing
  // A zero length leaves the five silent ticks counted.
  EXPECT_EQ(State().SilenceTicks, 5);
}

// ---- Tick ----------------------------------------------------------------------

// The ticks (counted from 1) at which Tick began a re-login.
std::vector<int> ReloginTicks(FakeLinkHost& host, MgNIC& link, int count,
                              const std::function<void()>& eachTick = {}) {
  std::vector<int> at;
  for (int t = 1; t <= count; ++t) {
    if (eachTick) eachTick();
    // Counting ReloginStarted around each Tick records only a re-login begun by that very tick.
    const size_t before = host.Count(LinkEvent::ReloginStarted);
    link.Tick();
    if (host.Count(LinkEvent::ReloginStarted) != before) at.push_back(t);
  }
  return at;
}

TEST_F(SessionTest, SilenceReloginsAtTick71ThenEveryNine) {
  // With no frame at all, the first re-login comes at tick 71 and further ones every nine ticks:
  // 71, 80, 89 and 98 within 100.
  const std::vector<int> at = ReloginTicks(host, *link, 100);
  EXPECT_EQ(at, (std::vector<int>{71, 80, 89, 98}));
  EXPECT_EQ(Requests(), 0u);
  // Each attempt logs out, sends a login and waits with the timer off.
  EXPECT_EQ(host.Count(LinkEvent::LoggedOut), 4u);
  EXPECT_EQ(host.Count(LinkEvent::LoginSent), 4u);
  // Each attempt adds one off-then-on pair, so four attempts give four pairs.
  EXPECT_EQ(host.timerHistory,
            (std::vector<bool>{false, true, false, true, false, true, false, true}));
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SessionTest, SuccessfulSilenceReloginRequestsTheListAndDropsTheSystemName) {
  Transfer(DiscoveryLine("QX 106", "Warehouse"));
  ASSERT_EQ(host.Caption(), "Linnet [Warehouse]");
  bool answered = false;
  // The hook answers only the first wait poll, so the re-login at tick 71 succeeds.
  host.onProcessMessages = [&] {
    if (!answered) LogIn();
    answered = true;
  };
  Ticks(71);
  EXPECT_EQ(host.Count(LinkEvent::ReloginStarted), 1u);
  EXPECT_TRUE(link->IsLoggedIn());
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(State().SilenceTicks, 0);
  EXPECT_EQ(State().SubscribeTicks, 1);  // the request restarted the day within this tick
  // A successful re-login drops the system name from the caption.
  EXPECT_EQ(host.Caption(), "Linnet");
}

TEST_F(SessionTest, DailyResubscriptionAt86401ThenSixteenLaterAfterAFailure) {
  // A type-5 frame before each tick keeps SilenceTicks at zero, so only the daily counter can
  // start a re-login.
  const Bytes life = PlainFrame(0, 5);
  const std::vector<int> at = ReloginTicks(host, *link, 86420, [&] { Frame(life); });
  // Nobody answers, so the resubscription at 86401 fails, and the retry comes 16 ticks later at
  // 86417.
  EXPECT_EQ(at, (std::vector<int>{86401, 86417}));
  // The failure at 86417 leaves the counter 16 short of the trigger, at 86385, and three more
  // ticks follow up to tick 86420.
  EXPECT_EQ(State().SubscribeTicks, 86385 + 3);
}

TEST_F(SessionTest, SuccessfulDailyResubscriptionRestartsTheDay) {
  const Bytes life = PlainFrame(0, 5);
  int reloginWaits = 0;
  host.onProcessMessages = [&] {
    // Only the first wait poll answers, so the daily resubscription succeeds.
    if (++reloginWaits == 1) LogIn();
  };
  const std::vector<int> at = ReloginTicks(host, *link, 86401 + 5, [&] { Frame(life); });
  EXPECT_EQ(at, std::vector<int>{86401});
  EXPECT_EQ(Requests(), 1u);
  // A success restarts the day: five ticks later SubscribeTicks is 5, and one request has been
  // sent.
  EXPECT_EQ(State().SubscribeTicks, 5);
}

TEST_F(SessionTest, KeepAliveCountsOnlyWhileLoggedIn) {
  Ticks(10);
  // While logged out, ten ticks leave KeepAliveTicks at 0.
  EXPECT_EQ(State().KeepAliveTicks, 0);
  LogIn();
  Ticks(29);
  EXPECT_EQ(State().KeepAliveTicks, 29);
  Ticks(1);
  // The thirtieth logged-in tick wraps the counter back to 0.
  EXPECT_EQ(State().KeepAliveTicks, 0);
  Ticks(12);
  link->Logout();
  // A type-5 frame after Logout shows life but does not log in, so the twenty ticks after it find
  // the link logged out.
  Frame(PlainFrame(0, 5));
  Ticks(20);
  EXPECT_EQ(State().KeepAliveTicks, 12);  // neither counts nor resets while logged out
}

// ---- File transfers and identification ---------------------------------------

TEST_F(SessionTest, CallListTransferRefreshesAndEndsTheFullList) {
  // NOISE is not a CALL line and is skipped; the last line has no CRLF yet is still delivered.
  const std::string list = "CALL: 1 a\r\nNOISE\r\nCALL: 2 b\r\nCALL: 3 c";
  Transfer(list);
  EXPECT_EQ(calls.Trace(), (std::vector<std::string>{"Begin", "Line:CALL: 1 a\r",
                                                     "Line:CALL: 2 b\r", "Line:CALL: 3 c", "End"}));
  // FullListPending is static and shared by every link; a finished list leaves it false.
  EXPECT_FALSE(MgNIC::FullListPending());
}

TEST_F(SessionTest, LinesSpanningBlocksArriveWhole) {
  std::string list;
  // More than 1500 bytes, so lines cross the 512-byte block boundaries.
  for (int i = 0; list.size() < 1500; ++i) list += "CALL: " + std::to_string(i) + " xxxxxxxxxx\r\n";
  link->RequestCallList();  // transfers are read in every state
  Transfer(list);
  const std::vector<std::string> lines = calls.Lines();
  ASSERT_FALSE(lines.empty());
  // Numbered lines make any line split or lost at a block boundary show up as a mismatch.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "CALL: " + std::to_string(i) + " xxxxxxxxxx\r");
  }
  EXPECT_EQ(calls.Count(Kind::EndFullList), 1u);
}

TEST_F(SessionTest, DiscoveryReplyLeavesTheListPendingUntilTheNextCallList) {
  // A plain list first, so FullListPending starts out false.
  Transfer("CALL: 0 reset\r\n");
  ASSERT_FALSE(MgNIC::FullListPending());
  calls.Clear();

  Transfer(DiscoveryLine("TORRENT SUITE", "Front Desk"));
  // A discovery reply begins a full list but does not end it, so calls stay unswept until a later
  // call list ends it.
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"Begin"});
  EXPECT_TRUE(MgNIC::FullListPending());
  EXPECT_EQ(link->SystemFamily(), 2);
  EXPECT_EQ(host.Caption(), "Linnet [Front Desk]");
  EXPECT_EQ(WhoIsID::Text(link->LastIdentity().name), "Front Desk");

  calls.Clear();
  Transfer("CALL: 4 d\r\n");
  EXPECT_EQ(calls.Trace(), (std::vector<std::string>{"Begin", "Line:CALL: 4 d\r", "End"}));
  EXPECT_FALSE(MgNIC::FullListPending());
}

TEST_F(SessionTest, DiscoveryLineIsRecognisedOnlyInLowerCaseAtALineStart) {
  // Upper-case MAC= at a line start and lower-case mac= after other text are both ignored, so the
  // transfer reads as an ordinary call list.
  Transfer("MAC=\"x\" type=\"QX 101\" name=\"A\"\r\n x mac=\"y\" type=\"QX 101\"\r\n");
  EXPECT_EQ(link->SystemFamily(), 0);
  EXPECT_EQ(calls.Count(Kind::EndFullList), 1u);  // not a discovery reply
}

TEST_F(SessionTest, LastLineThatLeavesAFamilyNamesTheWindow) {
  // Both replies are identified, and the later one, B, names the window; the family reads 3
  // afterwards.
  Transfer(DiscoveryLine("TORRENT DEPOT", "A") + DiscoveryLine("LEGACYTX", "B"));
  EXPECT_EQ(link->SystemFamily(), 3);
  EXPECT_EQ(host.Caption(), "Linnet [B]");
  EXPECT_EQ(host.Count(LinkEvent::SystemIdentified), 2u);

  // An unrecognised model leaves the family at 3 but still renames the window to C.
  Transfer(DiscoveryLine("UNKNOWN", "C"));
  EXPECT_EQ(link->SystemFamily(), 3);
  EXPECT_EQ(host.Caption(), "Linnet [C]");
}

TEST_F(SessionTest, WhoIsEndsAtTheFirstRecognisedReply) {
  // The hook answers the first wait poll with a recognised reply, so WhoIs returns family 2 after
  // one 250 ms sleep.
  host.onProcessMessages = [&] { Transfer(DiscoveryLine("TORRENT SUITE", "Front Desk")); };
  EXPECT_EQ(link->WhoIs(), 2);
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{250});
  EXPECT_EQ(host.timerHistory, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.Caption(), "Linnet [Front Desk]");
}

TEST_F(SessionTest, WhoIsStartsFromUnknownAndWaitsOutAnUnlistedModel) {
  // QX 112 sets family 3 beforehand; WhoIs starts from unknown and does not return it.
  Transfer(DiscoveryLine("QX 112", "Old"));
  ASSERT_EQ(link->SystemFamily(), 3);
  host.ClearRecords();
  host.onProcessMessages = [&] { Transfer(DiscoveryLine("MYSTERY 9", "Nobody")); };
  // An unlisted model gives 0 after the full fourteen polls and leaves the caption untouched.
  EXPECT_EQ(link->WhoIs(), 0);
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(14, 250));
  EXPECT_TRUE(host.captions.empty());

  // Within one exchange, LEGACYTX fills the gap.
  host.onProcessMessages = [&] { Transfer(DiscoveryLine("legacytx", "Legacy")); };
  EXPECT_EQ(link->WhoIs(), 2);
  EXPECT_EQ(host.Caption(), "Linnet [Legacy]");
}

TEST_F(SessionTest, TransferWithALostBlockIsNotRead) {
  Transfer("CALL: 0 reset\r\n");
  calls.Clear();
  // Block 1 is a full 512 bytes (11 + 501), so the transfer goes on; block 3 then leaves block 2
  // as a hole.
  Block(1, std::string("CALL: 1 a\r\n") + std::string(501, '.'));
  Block(3, "CALL: 3 c\r\n");  // block 2 never came
  // Only Begin is traced: with a block missing, no line is delivered and the list stays pending.
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"Begin"});
  EXPECT_TRUE(MgNIC::FullListPending());
}

TEST_F(SessionTest, BlocksOutsideTheBufferAreNotRead) {
  Transfer("CALL: 0 reset\r\n");
  calls.Clear();
  // A block numbered 0 is ignored.
  Block(0, "CALL: 0 zero\r\n");
  EXPECT_TRUE(calls.calls.empty());

  // A transfer of 8 MiB and one byte: blocks 1 to 16384 whole, then 1 byte
  // in block 16385. Acknowledged, not read, nothing swept.
  std::string line = "CALL: 9 " + std::string(500, 'x') + "\r\n";
  std::string text;
  while (text.size() < (8u << 20) + 1) text += line;
  text.resize((8u << 20) + 1);
  Transfer(text);
  EXPECT_EQ(calls.Trace(), std::vector<std::string>{"Begin"});

  // 8 MiB still fit.
  calls.Clear();
  text.resize(8u << 20);
  Transfer(text);
  EXPECT_EQ(calls.Count(Kind::EndFullList), 1u);
  // 8388608 / 510 gives 16448 whole lines with 128 bytes left over, and that cut last line counts
  // as one more.
  EXPECT_EQ(calls.Count(Kind::CallLine), (8u << 20) / line.size() + 1);
}

// A call list longer than 32000 bytes (over 120 calls) is read whole and
// swept at its end.
TEST_F(SessionTest, LongCallListIsReadAndSwept) {
  std::string text;
  for (int n = 0; n < 300; ++n) {
    // Each line runs past 200 bytes, so 300 of them come to more than 60000.
    text += "CALL: " + std::to_string(n) + ".1 " + std::string(200, 'x') + "\r\n";
  }
  ASSERT_GT(text.size(), 60000u);
  Transfer(text);
  ASSERT_EQ(calls.Count(Kind::CallLine), 300u);
  // The last of the 300 lines arrives whole and in order, before End.
  EXPECT_EQ(calls.Lines().back(), "CALL: 299.1 " + std::string(200, 'x') + "\r");
  EXPECT_EQ(calls.Trace().back(), "End");
  EXPECT_FALSE(MgNIC::FullListPending());
}

}  // namespace
}  // namespace linnet::testsupport
