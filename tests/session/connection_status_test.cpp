// The connection's status texts on the virtual clock: each phase of the
// link, the countdown to the next try from the link's own schedule, when the
// lists count as stale, and the last word over loopback.
#include "shell/connection_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "platform/udp_socket/udp_socket.h"
#include "support/fake_link_host.h"
#include "support/loopback_rig.h"
#include "support/system_voice.h"

namespace linnet::testsupport {
namespace {

const std::string kFrontDesk =
    "mac=\"00:0a:0b:0c:0d:0e\" ipa=\"127.0.0.1\" type=\"TORRENT SUITE\" name=\"Front Desk\"\r\n";

class ConnectionStatusTest : public ::testing::Test {
 protected:
  // The session gets a link with no socket, so the system speaks only through the SystemVoice
  // helpers. The status is reset and then records every text it changes to in seen, so a test can
  // look at the first text ever shown.
  ConnectionStatusTest() {
    session.OpenLink(nullptr, LinkSocket::None);
    status.Reset();
    status.onChange = [this] { seen.push_back(status.Text()); };
  }

  MgNIC& Link() { return *session.Link(); }
  void LogIn() { system.LogIn(Link()); }
  void Line(const std::string& text) { system.Line(Link(), text); }
  void Transfer(const std::string& text) { system.Transfer(Link(), text); }
  // Logged in, identified and following the live stream.
  void Live() {
    // The hook answers only the first wait (a restart and a login) and then removes itself. Any
    // later wait in the test hears nothing unless it installs its own hook.
    host.onProcessMessages = [this] {
      system.Restart();
      LogIn();
      host.onProcessMessages = nullptr;
    };
    // Login, then identification by the discovery reply, then the call-list request, then the sync
    // line. After these four steps the status is LoggedIn, named and not stale.
    ASSERT_TRUE(session.Login(kLoopbackAddress, "lanterns"));
    Transfer(kFrontDesk);
    session.RequestCallList();
    Line("CALLSYNC: ln02\r\n");
  }
  // The texts shown while the link waits inside the next tick.
  std::vector<std::string> TickWatchingTheWait() {
    std::vector<std::string> inWait;
    // Records each distinct text seen while the tick waits inside ProcessMessages. A repeat of the
    // previous text is dropped, so one text held over several wait steps counts once.
    host.onProcessMessages = [&] {
      if (inWait.empty() || inWait.back() != status.Text()) inWait.push_back(status.Text());
    };
    session.Tick();
    host.onProcessMessages = nullptr;
    return inWait;
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) session.Tick();
  }

  FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  Session session{host, active, missed};
  // Members are built in declaration order, so the session exists before the status that refers to
  // it.
  ConnectionStatus status{session};
  std::vector<std::string> seen;
  SystemVoice system;
};

TEST_F(ConnectionStatusTest, ALoginGoesFromConnectingThroughTheCallListToLoggedIn) {
  EXPECT_EQ(status.Text(), "Logged out");
  EXPECT_TRUE(status.Stale());
  std::vector<std::string> inWait;
  host.onProcessMessages = [&] {
    inWait.push_back(status.Text());
    LogIn();
  };
  ASSERT_TRUE(session.Login(kLoopbackAddress, "lanterns"));
  host.onProcessMessages = nullptr;
  // Inside the login's wait the text is "Connecting". After the answer the text names only the
  // address, because no discovery reply has identified the system yet.
  EXPECT_EQ(inWait, std::vector<std::string>{"Connecting to 127.0.0.1\u2026"});
  EXPECT_EQ(status.Text(), "Logged in to 127.0.0.1") << "not yet identified";

  session.RequestCallList();
  EXPECT_EQ(status.Text(), "Waiting for the call list\u2026");
  EXPECT_TRUE(status.Stale());
  Transfer(kFrontDesk);
  EXPECT_EQ(status.SystemText(), "Front Desk (127.0.0.1)");
  EXPECT_EQ(status.Text(), "Waiting for the call list\u2026");
  Line("CALLSYNC: ln02\r\n");
  EXPECT_EQ(status.Text(), "Logged in to Front Desk (127.0.0.1)");
  EXPECT_FALSE(status.Stale());
  EXPECT_EQ(status.Phase(), ConnectionPhase::LoggedIn);

  session.Logout();
  EXPECT_EQ(status.Text(), "Logged out");
  EXPECT_EQ(status.Phase(), ConnectionPhase::LoggedOut);
}

TEST_F(ConnectionStatusTest, SilenceMakesTheListsStaleThenReconnectsAndCountsDown) {
  Live();
  // kQuietLimit silent ticks are still within the limit and one more turns the lists stale. The 34
  // ticks after that make 35 + 1 + 34 = 70 quiet seconds, one short of the re-login.
  Ticks(ConnectionStatus::kQuietLimit);
  EXPECT_FALSE(status.Stale()) << "35 s without a word is still within a keepalive's answer";
  session.Tick();
  EXPECT_TRUE(status.Stale());
  EXPECT_EQ(status.Text(), "Logged in to Front Desk (127.0.0.1)");
  Ticks(34);
  EXPECT_EQ(status.QuietSeconds(), 70);

  // The 71st second: the link logs out, logs in again and hears nothing.
  const std::vector<std::string> inWait = TickWatchingTheWait();
  EXPECT_EQ(inWait, std::vector<std::string>{"Re-connecting (no word from the system for 71 s)"});
  EXPECT_EQ(status.Text(), "No answer from 127.0.0.1 \u2014 next try in 9 s");
  EXPECT_TRUE(status.Stale());
  // The countdown falls by one each tick from 9 to 1. The tick after that is the next try, heard
  // as 71 + 9 = 80 quiet seconds.
  for (int next = 8; next >= 1; --next) {
    session.Tick();
    EXPECT_EQ(status.Text(),
              "No answer from 127.0.0.1 \u2014 next try in " + std::to_string(next) + " s");
  }
  // The next try, answered this time: the call list comes after it.
  std::vector<std::string> secondTry;
  host.onProcessMessages = [&] {
    secondTry.push_back(status.Text());
    system.Restart();
    LogIn();
  };
  session.Tick();
  host.onProcessMessages = nullptr;
  EXPECT_EQ(secondTry,
            std::vector<std::string>{"Re-connecting (no word from the system for 80 s)"});
  EXPECT_EQ(status.Text(), "Waiting for the call list\u2026");
  EXPECT_TRUE(status.Stale());
  // The answer resets the quiet count, but the lists stay stale until the sync line arrives.
  EXPECT_EQ(status.QuietSeconds(), 0);
  Line("CALLSYNC: ln02\r\n");
  EXPECT_EQ(status.Text(), "Logged in to Front Desk (127.0.0.1)") << "the same system";
  EXPECT_FALSE(status.Stale());
}

TEST_F(ConnectionStatusTest, AStartWithoutAnAnswerCountsDownToTheNextTryAndKeepsConnecting) {
  // With no answer the first retry comes 71 ticks on. After 60 ticks 11 remain, and the 71st tick
  // is the try.
  EXPECT_FALSE(session.Start(kLoopbackAddress, "lanterns"));
  EXPECT_EQ(status.Text(), "No answer from 127.0.0.1 \u2014 next try in 71 s");
  Ticks(60);
  EXPECT_EQ(status.Text(), "No answer from 127.0.0.1 \u2014 next try in 11 s");
  Ticks(10);
  // Never heard on this link: trying again is connecting, not re-connecting.
  EXPECT_EQ(TickWatchingTheWait(), std::vector<std::string>{"Connecting to 127.0.0.1\u2026"});
  EXPECT_EQ(status.Text(), "No answer from 127.0.0.1 \u2014 next try in 9 s");
  // The first text ever shown came from inside Start's own wait.
  EXPECT_EQ(seen.front(), "Connecting to 127.0.0.1\u2026");
}

TEST_F(ConnectionStatusTest, AnotherSystemIsNotGivenTheFirstOnesName) {
  Live();
  ASSERT_EQ(status.SystemText(), "Front Desk (127.0.0.1)");
  host.onProcessMessages = [this] {
    system.Restart();
    LogIn();
    host.onProcessMessages = nullptr;
  };
  // kLoopbackAddress + 1 is 127.0.0.2. That system has not identified itself, so only its address
  // is shown.
  ASSERT_TRUE(session.ChooseSystem(kLoopbackAddress + 1, "lanterns"));
  EXPECT_EQ(status.SystemText(), "127.0.0.2");
}

TEST_F(ConnectionStatusTest, TheDailyRenewalSaysSo) {
  Live();
  std::vector<std::string> inWait;
  // The login answered every tick keeps the silence count low, so the only re-login due is the
  // daily one. It comes on the tick after kSubscribeLimit ticks, and a renewal with no answer is
  // tried again 16 s later.
  for (int tick = 0; tick < MgNIC::kSubscribeLimit; ++tick) {
    LogIn();  // the system keeps talking
    session.Tick();
  }
  LogIn();
  EXPECT_EQ(TickWatchingTheWait(),
            std::vector<std::string>{"Renewing the login at 127.0.0.1\u2026"});
  EXPECT_EQ(status.Text(), "No answer from 127.0.0.1 \u2014 next try in 16 s");
}

// Runs over real loopback sockets with the simulated system. The tooltip joins the status text and
// the last-word line.
TEST(ConnectionStatusOverLoopback, TheTooltipGivesTheLastWord) {
  LoopbackRig rig;
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  ConnectionStatus status(rig.GetSession());
  const double now = rig.Clock().DateTime();
  EXPECT_EQ(status.ToolTip(now), "Logged out\nNo word from the system yet");
  ASSERT_TRUE(rig.Connect());
  ASSERT_TRUE(rig.GetSession().LastWordTime().has_value());
  const double heard = *rig.GetSession().LastWordTime();
  // 40 s of a 60 s silence: past the stale limit but short of the 71 s re-login, so the status
  // still says logged in.
  rig.Sim().Silence(60000);
  rig.Seconds(40);
  const double later = rig.Clock().DateTime();
  EXPECT_EQ(status.Text(), "Logged in to Front Desk (127.0.0.1)");
  EXPECT_TRUE(status.Stale());
  EXPECT_EQ(status.LastWordText(later), "Last word from the system at " + ClockText(heard));
  // The next day it says the date too.
  EXPECT_EQ(status.LastWordText(later + 1), "Last word from the system at " + DateTimeText(heard));
}

TEST(ClockTextTest, GivesHoursMinutesAndSeconds) {
  // The clock text is a zero-padded 24-hour time, with midnight shown as 00:00:00.
  EXPECT_EQ(ClockText(MakeDateTime(2024, 5, 1, 9, 5, 7)), "09:05:07");
  EXPECT_EQ(ClockText(MakeDateTime(2024, 5, 1, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(ClockText(MakeDateTime(2024, 5, 1, 0, 0, 0)), "00:00:00");
}

}  // namespace
}  // namespace linnet::testsupport
