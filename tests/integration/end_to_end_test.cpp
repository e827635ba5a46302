/*
 * Runs the link and session against the simulated telephone system over loopback through a
 * LoopbackRig, with a RecordingCallSink tapped onto the session's call lines to capture each
 * record handed on. The tests cover login and refusal, identity from the discovery reply,
 * multi-block call lists, keepalives, and recovery from lost frames, silence, refresh lines and
 * restarts. They judge each step by simulator stats, link state and link event counts on the rig's
 * virtual clock. CallMirror replays the sink's records into a set of call keys, so that after a
 * lossy simulated office day and a refresh, the program's view can be compared with the
 * simulator's.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pbxsim/office_day_scenario.h"
#include "pbxsim/sim_call.h"
#include "support/loopback_rig.h"
#include "support/recording_call_sink.h"

namespace linnet::integration {
namespace {

using testsupport::LoopbackRig;
using testsupport::RecordingCallSink;
using testsupport::RigOptions;
using Kind = RecordingCallSink::Kind;

// Builds a connected call. A non-zero flag makes the key's middle part 2, otherwise 1, and the
// called number ends in 100 + id, so id 7 ends in 107.
pbxsim::SimCall MakeCall(uint32_t id, uint32_t flag = 0) {
  pbxsim::SimCall c;
  c.key = {id, flag ? 2u : 1u, flag};
  c.stateB = 2;
  c.stateA = 2;
  c.aName = "Reception";
  c.aRef = 201;
  c.bName = "Line 1";
  c.bKind = 2;
  c.calledNumber = "01632960" + std::to_string(100 + id);
  c.callingNumber = "201";
  c.callingName = "Reception";
  return c;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(system.Ok()) << system.Error();
    // Tapped before any login, so the sink records everything from the first transfer on.
    system.GetSession().TapCallLines(&sink);
  }

  // The call-list requests the simulator has served so far.
  uint64_t Requests() { return system.Sim().Stats().callListRequests; }

  // Declared before system, so it outlives the rig that was handed a pointer to it.
  RecordingCallSink sink;
  LoopbackRig system;
};

TEST_F(EndToEndTest, LoginIsConfirmedAndAWrongPasswordIsNot) {
  EXPECT_TRUE(system.Link().LoginAtStartup(kLoopbackAddress, "lanterns"));
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Link().State().LastSequence, 1u);
  EXPECT_EQ(system.Count(LinkEvent::LoggedIn), 1u);
  ASSERT_EQ(system.Sim().Sessions().size(), 1u);
  // The single session the simulator holds is the one on this link's local port.
  EXPECT_EQ(system.Sim().Sessions()[0].port, system.Link().LocalPort());

  system.Link().Logout();
  system.Pump();
  EXPECT_TRUE(system.Sim().Sessions().empty());
  EXPECT_EQ(system.Sim().Stats().logouts, 1u);

  // Earlier records are cleared so the one message box counted is from the refused login.
  system.Host().ClearRecords();
  EXPECT_FALSE(system.Link().Login(kLoopbackAddress, "lantern"));
  EXPECT_EQ(system.Sim().Stats().loginsRefused, 1u);
  ASSERT_EQ(system.Host().messageBoxes.size(), 1u);
  EXPECT_EQ(system.Host().messageBoxes[0].text, "No Response from IP address.");
}

TEST(EndToEndIdentity, FamilyAndCaptionFromTheDiscoveryReply) {
  struct Case {
    const char* type;
    const char* name;
    int family;
  };
  // Each case gives the type and name the simulated system reports in discovery and the family the
  // link must derive; two different types both give family 3.
  for (const Case& t : {Case{"TORRENT SUITE", "Front Desk", 2}, Case{"TORRENT DEPOT", "Depot", 3},
                        Case{"Starling Prime 2", "Head Office", 1}, Case{"QX 106B", "Annex", 3}}) {
    SCOPED_TRACE(t.type);
    RigOptions options;
    options.identity.type = t.type;
    options.identity.name = t.name;
    LoopbackRig system(options);
    ASSERT_TRUE(system.Ok()) << system.Error();
    ASSERT_TRUE(system.Link().LoginAtStartup(kLoopbackAddress, "lanterns"));
    EXPECT_EQ(system.Link().WhoIs(), t.family);
    EXPECT_EQ(system.Link().SystemFamily(), t.family);
    EXPECT_EQ(system.Host().Caption(), std::string("Linnet [") + t.name + "]");
    EXPECT_EQ(WhoIsID::Text(system.Link().LastIdentity().type), t.type);
    system.Pump();
    // One completed transfer: the one begun by the discovery reply.
    EXPECT_EQ(system.Sim().Stats().transfersCompleted, 1u);
  }
}

TEST_F(EndToEndTest, SubscriptionDeliversAMultiBlockCallListThenLiveLines) {
  // Forty calls; every third id (3, 6, … 39) is flagged, so 13 keys carry middle part 2.
  for (uint32_t id = 1; id <= 40; ++id) system.Sim().AddCall(MakeCall(id, id % 3 == 0));
  // Guards the premise that the list text is longer than 2048 bytes and so arrives in several
  // blocks.
  ASSERT_GT(system.Sim().Calls().CallListText(system.Now()).size(), 4 * 512u);

  ASSERT_TRUE(system.Link().LoginAtStartup(kLoopbackAddress, "lanterns"));
  system.Run(350);
  EXPECT_EQ(system.Link().WhoIs(), 2);
  // The expected lines are taken at the same virtual time as the request, so their elapsed fields
  // match.
  const std::vector<std::string> expected = system.Sim().Calls().Lines(system.Now());
  system.Link().RequestCallList();
  system.Pump();

  EXPECT_EQ(system.Link().State().SyncWait, 0);
  EXPECT_EQ(system.Count(LinkEvent::Synchronised), 1u);
  // The discovery reply began a transfer too, so BeginFullList came twice;
  // only the call list ended one.
  EXPECT_EQ(sink.Count(Kind::BeginFullList), 2u);
  EXPECT_EQ(sink.Count(Kind::EndFullList), 1u);
  ASSERT_EQ(sink.Lines().size(), 40u);
  // Each delivered line carries a trailing carriage return that the simulator's lines lack.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sink.Lines()[i], expected[i] + "\r");
  EXPECT_EQ(sink.calls.back().kind, Kind::EndFullList);

  sink.Clear();
  pbxsim::SimCall changed = MakeCall(7);
  changed.holdCode = 1;
  changed.musicOn = 1;
  system.Sim().AddCall(changed);
  system.Sim().DeleteCall({8, 1, 0});
  system.Pump();
  ASSERT_EQ(sink.Lines().size(), 2u);
  EXPECT_EQ(sink.Lines()[0], pbxsim::FormatCallLine(changed, system.Sim().Calls().ElapsedMs(
                                                                 changed.key, system.Now())) +
                                 "\r");
  EXPECT_EQ(sink.Lines()[1], "CALL: 8.1 Deleted\r");
}

TEST_F(EndToEndTest, KeepalivesKeepTheSessionForAnHour) {
  system.Sim().AddCall(MakeCall(1));
  ASSERT_TRUE(system.Connect());
  const uint64_t requests = Requests();
  system.Seconds(3600);
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 0u);
  EXPECT_EQ(Requests(), requests);
  // 120 keepalives in 3600 s is one every 30 s, and no extra call-list request was made.
  EXPECT_EQ(system.Sim().Stats().keepAlives, 120u);
}

TEST_F(EndToEndTest, LostFrameLeadsToANewCallListRequest) {
  for (uint32_t id = 1; id <= 5; ++id) system.Sim().AddCall(MakeCall(id));
  ASSERT_TRUE(system.Connect());
  system.Seconds(11);  // gaps count only more than 10 s after a request
  const uint64_t requests = Requests();

  system.Sim().Faults().loss = 1;
  // Loss is set and cleared around this one change, so only its frame is dropped.
  system.Sim().AddCall(MakeCall(6));  // this frame is lost
  system.Sim().Faults().loss = 0;
  sink.Clear();
  system.Sim().DeleteCall({2, 1, 0});  // arrives with a gap before it
  system.Pump();

  EXPECT_EQ(Requests(), requests + 1);
  EXPECT_EQ(system.Link().State().SyncWait, 0);
  // The new list holds the call whose line was lost, and not the deleted one.
  std::set<std::string> listed;
  // The first nine characters identify a call, as in "CALL: 6.1".
  for (const std::string& line : sink.Lines()) listed.insert(line.substr(0, 9));
  EXPECT_TRUE(listed.count("CALL: 6.1"));
  EXPECT_FALSE(listed.count("CALL: 2.1"));
  EXPECT_EQ(sink.Count(Kind::EndFullList), 1u);
}

TEST_F(EndToEndTest, SilenceLeadsToReloginAndANewSubscription) {
  system.Sim().AddCall(MakeCall(1));
  ASSERT_TRUE(system.Connect());
  const uint64_t requests = Requests();
  system.Host().ClearRecords();
  sink.Clear();

  system.Sim().Silence(71000);
  system.Seconds(70);
  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 0u);
  // Seventy seconds of silence leave the counter at 70 with no re-login; the next second starts
  // one.
  EXPECT_EQ(system.Link().State().SilenceTicks, 70);
  system.Seconds(1);

  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 1u);
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Link().State().SyncWait, 0);
  // The new session's first frame is also a sequence gap, which may request
  // the list once more before the tick does.
  EXPECT_GE(Requests(), requests + 1);
  EXPECT_EQ(system.Sim().Stats().loginsAccepted, 2u);
  ASSERT_FALSE(sink.calls.empty());
  // The re-login clears every call before the new list arrives.
  EXPECT_EQ(sink.calls.front().kind, Kind::ClearAll);
  EXPECT_EQ(sink.calls.back().kind, Kind::EndFullList);
  ASSERT_FALSE(sink.Lines().empty());
  EXPECT_EQ(sink.Lines().back().substr(0, 10), "CALL: 1.1 ");
}

TEST_F(EndToEndTest, SilentSystemIsTriedAgainEveryNineSeconds) {
  ASSERT_TRUE(system.Connect());
  system.Host().ClearRecords();
  // Silence long enough that the re-login gets no answer; the first attempt comes at 71 s and the
  // next 9 s later.
  system.Sim().Silence(200000);
  system.Seconds(71);
  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 1u);
  EXPECT_FALSE(system.Link().IsLoggedIn());
  system.Seconds(9);
  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 2u);
}

TEST_F(EndToEndTest, RefreshLineLeadsToANewRequest) {
  ASSERT_TRUE(system.Connect());
  const uint64_t requests = Requests();
  sink.Clear();
  system.Sim().SendRefresh();
  system.Pump();
  EXPECT_EQ(Requests(), requests + 1);
  EXPECT_EQ(system.Count(LinkEvent::Synchronised), 2u);
  EXPECT_EQ(sink.Count(Kind::BeginFullList), 1u);
  EXPECT_EQ(sink.Count(Kind::EndFullList), 1u);
}

TEST_F(EndToEndTest, WarmRestartNumberingFromOneIsAGapThatResubscribes) {
  ASSERT_TRUE(system.Connect());
  system.Seconds(11);
  const uint64_t requests = Requests();
  // A warm restart numbers frames from one again, which the link treats as a gap and answers with
  // a new request.
  system.Sim().Restart(/*warm=*/true);
  system.Pump();
  EXPECT_EQ(Requests(), requests + 1);
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Link().State().SyncWait, 0);
}

TEST_F(EndToEndTest, ColdRestartIsRepairedByTheSilenceRelogin) {
  system.Sim().AddCall(MakeCall(1));
  ASSERT_TRUE(system.Connect());
  system.Sim().Restart();
  system.Sim().AddCall(MakeCall(2));
  system.Seconds(71);
  EXPECT_EQ(system.Count(LinkEvent::ReloginStarted), 1u);
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Link().State().SyncWait, 0);
  ASSERT_EQ(system.Sim().Sessions().size(), 1u);
  // After the silence re-login, the single session is live again.
  EXPECT_EQ(system.Sim().Sessions()[0].sync, pbxsim::SyncState::Live);
}

// The program's view of the calls, rebuilt from what the link handed over
// the way the call record manager keeps them.
class CallMirror {
 public:
  // Replays the records in order: a full list marks every known call stale, each call line clears
  // its call's mark, and the end of the list erases calls still marked, so a list sweeps away the
  // calls it does not mention; a line containing " Deleted" removes its call at once.
  void Apply(const RecordingCallSink& sink) {
    for (const auto& call : sink.calls) {
      switch (call.kind) {
        case Kind::ClearAll:
          calls_.clear();
          break;
        case Kind::BeginFullList:
          for (auto& [key, stale] : calls_) stale = true;
          break;
        case Kind::EndFullList:
          std::erase_if(calls_, [](const auto& entry) { return entry.second; });
          break;
        case Kind::CallLine: {
          const auto key = Key(call.line);
          if (call.line.find(" Deleted") != std::string::npos) {
            calls_.erase(key);
          } else {
            calls_[key] = false;
          }
          break;
        }
      }
    }
  }
  std::set<std::string> Keys() const {
    std::set<std::string> keys;
    for (const auto& [key, stale] : calls_) keys.insert(key);
    return keys;
  }

 private:
  static std::string Key(const std::string& line) {
    // Takes the text from position 6 up to the next space; "CALL: 8.1 Deleted" gives "8.1", and a
    // line with no further space gives the rest of the line.
    const size_t end = line.find(' ', 6);
    return line.substr(6, end - 6);
  }
  // Call key to its stale mark.
  std::map<std::string, bool> calls_;
};

TEST(EndToEndFaults, OfficeDayOverALossyWireConvergesAfterARefresh) {
  RecordingCallSink sink;
  RigOptions options;
  // A fixed seed makes the losses, duplicates and reorders repeat from run to run.
  options.seed = 42;
  LoopbackRig system(options);
  ASSERT_TRUE(system.Ok()) << system.Error();
  system.GetSession().TapCallLines(&sink);
  system.Sim().SetScenario(std::make_unique<pbxsim::OfficeDayScenario>(
      pbxsim::OfficeDayOptions{.seed = 42, .speed = 5}));
  ASSERT_TRUE(system.Connect());

  system.Sim().Faults().loss = 0.1;
  system.Sim().Faults().duplicate = 0.05;
  system.Sim().Faults().reorder = 0.05;
  system.Seconds(1200);
  // Frames were lost in both directions, so the faults were really exercised.
  EXPECT_GT(system.Sim().GetWireStats().lostOutgoing, 0u);
  EXPECT_GT(system.Sim().GetWireStats().lostIncoming, 0u);

  // Faults off and traffic frozen: a refresh brings the program's list back
  // in line with the system's.
  system.Sim().Faults() = pbxsim::FaultSettings{};
  // With the faults off and the scenario at speed 0, the system's call set stops changing and a
  // refresh can settle it.
  system.Sim().GetScenario()->SetSpeed(0);
  system.Seconds(5);
  // Still logged out after 5 s means a silence re-login is under way; 80 more seconds give it time
  // to finish.
  if (!system.Link().IsLoggedIn()) system.Seconds(80);  // a re-login was due
  system.Sim().SendRefresh();
  system.Pump();
  EXPECT_TRUE(system.Link().IsLoggedIn());
  EXPECT_EQ(system.Link().State().SyncWait, 0);

  CallMirror mirror;
  mirror.Apply(sink);
  std::set<std::string> expected;
  // FormatKey gives the same key text CallMirror cuts from the lines.
  for (const auto& key : system.Sim().Calls().Keys()) expected.insert(pbxsim::FormatKey(key));
  // Guards against passing trivially by comparing two empty sets.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(mirror.Keys(), expected);
}

}  // namespace
}  // namespace linnet::integration
