// The whole monitor against the simulated telephone system, in-process on
// 127.0.0.1 with ephemeral ports, both on one virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor_calls.h"
#include "monitor/monitor_program.h"
#include "monitor/virtual_monitor_host.h"
#include "pbxsim/pbx_simulator.h"
#include "platform/udp_socket/udp_socket.h"
#include "support/system_packets.h"
#include "support/temp_registry.h"

namespace linnet::monitor {
namespace {

using nlohmann::json;
using testing::Answered;
using testing::IncomingRinging;
using testing::InternalConnected;
using testing::OutgoingDialling;

class MonitorSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pbxsim::SimulatorOptions options;
    options.clock = [this] { return clock.Now(); };
    sim = std::make_unique<pbxsim::PbxSimulator>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    host.SetSimulator(sim.get());
  }

  int Run(std::vector<std::string> arguments, std::optional<uint32_t> runFor = std::nullopt) {
    const ParsedOptions parsed = ParseMonitorOptions(arguments);
    EXPECT_EQ(parsed.error, "");
    MonitorEnvironment env;
    env.host = &host;
    env.out = &out;
    env.err = &err;
    env.registryDirectory = registry.Directory();
    env.ports = LinkPorts{sim->TftpPort(), sim->EventPort()};
    env.runFor = runFor;
    return RunMonitor(parsed.options, env);
  }

  std::vector<json> Lines() const {
    std::vector<json> parsed;
    std::istringstream text(out.str());
    std::string line;
    while (std::getline(text, line)) parsed.push_back(json::parse(line));
    return parsed;
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const json& line : Lines()) names.push_back(line["event"]);
    return names;
  }
  // The lines with this event, and with this key when one is given.
  std::vector<json> Find(const std::string& event, const std::string& key = {}) const {
    std::vector<json> found;
    for (const json& line : Lines()) {
      if (line["event"] == event && (key.empty() || line.value("key", "") == key)) {
        found.push_back(line);
      }
    }
    return found;
  }

  testing::VirtualMonitorHost host;
  testsupport::VirtualClock& clock = host.Clock();
  std::unique_ptr<pbxsim::PbxSimulator> sim;
  testsupport::TempRegistry registry;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(MonitorSimTest, OncePrintsTheActiveCallsAsJson) {
  sim->AddCall(OutgoingDialling(), 4000);
  sim->AddCall(InternalConnected(), 65000);
  sim->AddCall(IncomingRinging(23), 9000);

  ASSERT_EQ(Run({"--once", "--format=jsonl", "127.0.0.1", "lanterns"}), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::vector<json> calls = Lines();
  ASSERT_EQ(calls.size(), 3u) << out.str();
  // The list comes in the system's order; the texts are UTF-8.
  const std::string ts = calls[0]["ts"];
  EXPECT_EQ(calls[0], (json{{"ts", ts},
                            {"event", "call"},
                            {"key", "17.3.0"},
                            {"id_first", 17},
                            {"id_second", 3},
                            {"id_flag", false},
                            {"time", "9:29"},
                            {"extension", "Reception [201]"},
                            {"number", "9012345"},
                            {"other_party", "Line 1"},
                            {"direction", "Out"},
                            {"status", "Dial"},
                            {"length", "00:04"},
                            {"image", 7},
                            {"start", "2024-05-01T09:29:56Z"},
                            {"duration_s", 4},
                            {"direction_word", "out"}}));
  EXPECT_EQ(calls[1], (json{{"ts", ts},
                            {"event", "call"},
                            {"key", "17.3.1"},
                            {"id_first", 17},
                            {"id_second", 3},
                            {"id_flag", true},
                            {"time", "9:28"},
                            {"extension", "Sales \xC2\xBB Reception"},
                            {"number", "Stores"},
                            {"other_party", "Reception"},
                            {"direction", "In/Out"},
                            {"status", "Conn"},
                            {"length", "01:05"},
                            {"image", 2},
                            {"start", "2024-05-01T09:28:55Z"},
                            {"duration_s", 65},
                            {"direction_word", "in_out"}}));
  EXPECT_EQ(calls[2]["key"], "23.2.1");
  EXPECT_EQ(calls[2]["other_party"], "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(calls[2]["status"], "Ring");
  EXPECT_TRUE(std::string(ts).starts_with("2024-05-01T08:00:0")) << ts;

  // It logged out and left nothing behind on the system.
  EXPECT_EQ(sim->Stats().loginsAccepted, 1u);
  EXPECT_EQ(sim->Stats().logouts, 1u);
  EXPECT_TRUE(sim->Sessions().empty());
}

TEST_F(MonitorSimTest, OnceNamesTheNumbersItsContactFilesKnow) {
  testsupport::TempDirectory folder;
  const std::filesystem::path good = folder.WriteFile(
      "office.csv", "Name,Company,Business Phone\r\nAnna Berg,Harbour Marine,+44 1632 960456\r\n");
  const std::filesystem::path cut = folder.WriteFile("cut.vcf", "BEGIN:VCARD\nFN:Cut\n");
  sim->AddCall(OutgoingDialling(), 4000);
  sim->AddCall(IncomingRinging(23), 9000);

  ASSERT_EQ(
      Run({"--once", "--format=jsonl", "--contacts=" + good.string(), "--contacts=" + cut.string(),
           "--region=GB", "--outside-prefix=9", "127.0.0.1", "lanterns"}),
      kExitOk)
      << err.str();
  // The file that cannot be read is said once; the run goes on without it.
  const std::string said = err.str();
  const std::string problem = "linnet-monitor: contacts: " + cut.string() + ": ";
  ASSERT_EQ(said.find(problem), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  const std::vector<json> calls = Lines();
  ASSERT_EQ(calls.size(), 2u) << out.str();
  EXPECT_FALSE(calls[0].contains("contact")) << calls[0];
  EXPECT_EQ(calls[1]["number"], "01632960456");
  EXPECT_EQ(calls[1]["contact"], "Anna Berg \xE2\x80\x94 Harbour Marine (work)");
}

TEST_F(MonitorSimTest, OncePrintsATableWithTheCaption) {
  sim->AddCall(InternalConnected(), 65000);
  ASSERT_EQ(Run({"--once", "--format=table", "127.0.0.1", "lanterns"}), kExitOk) << err.str();
  EXPECT_EQ(out.str(),
            "Linnet [Front Desk]  127.0.0.1  logged in, synchronised\n"
            "\n"
            "Active calls (1)\n"
            "Time  Extension          Number  Other Party  Direction  Status  Length\n"
            "9:28  Sales \xC2\xBB Reception  Stores  Reception    In/Out     Conn    01:05\n"
            "\n"
            "Missed calls (0)\n"
            "Date/Time  Extension  Number  Other Party  Wait\n");
}

TEST_F(MonitorSimTest, OnceWithoutAnAnswerFailsWithAMessage) {
  // A loopback port nobody listens on.
  uint16_t closedPort = 0;
  {
    UdpSocket probe;
    ASSERT_TRUE(probe.Open(kLoopbackAddress, 0));
    closedPort = probe.LocalPort();
  }
  EXPECT_EQ(Run({"--once", "--event-port=" + std::to_string(closedPort),
                 "--tftp-port=" + std::to_string(closedPort), "127.0.0.1", "lanterns"}),
            kExitNoAnswer);
  EXPECT_EQ(err.str(), "linnet-monitor: no answer from 127.0.0.1 (event port " +
                           std::to_string(closedPort) +
                           "): check the address, the password and that the system is "
                           "reachable\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(MonitorSimTest, OnceWithAWrongPasswordGetsNoAnswer) {
  EXPECT_EQ(Run({"--once", "127.0.0.1", "wrong"}), kExitNoAnswer);
  EXPECT_EQ(sim->Stats().loginsRefused, 1u);
  EXPECT_NE(err.str().find("no answer from 127.0.0.1"), std::string::npos);
}

// 224 to 242 scrambled bytes fit the login frame but not the call-list
// request; 243 fit neither. Both are refused before anything is sent, with
// one line that says why, in either mode.
TEST_F(MonitorSimTest, PasswordTooLongForTheSystemIsRefusedWithItsReason) {
  for (size_t length : {224u, 242u, 243u}) {
    for (bool once : {true, false}) {
      SCOPED_TRACE(::testing::Message() << length << (once ? " --once" : " live"));
      const std::string password = testsupport::PasswordWithoutZeroes(length);
      sim->SetPassword(password);
      out.str("");
      err.str("");
      std::vector<std::string> arguments = {"--format=jsonl", "127.0.0.1", password};
      if (once) arguments.insert(arguments.begin(), "--once");
      EXPECT_EQ(Run(arguments, 60000), kExitNoAnswer);
      EXPECT_EQ(err.str(),
                "linnet-monitor: the password is too long for the system: scrambled it "
                "takes " +
                    std::to_string(length) + " bytes, at most 223 fit\n");
      EXPECT_EQ(out.str(), "");
    }
  }
  EXPECT_EQ(sim->Stats().loginsAccepted + sim->Stats().loginsRefused, 0u);
}

TEST_F(MonitorSimTest, OnceGivesUpWhenTheCallListNeverComes) {
  // Logged in, then the system goes deaf.
  clock.At(300, [this] { sim->Faults().loss = 1.0; });
  EXPECT_EQ(Run({"--once", "--timeout=2", "127.0.0.1", "lanterns"}), kExitNoAnswer);
  EXPECT_EQ(err.str(),
            "linnet-monitor: the system did not identify itself; going on without its name\n"
            "linnet-monitor: 127.0.0.1 sent no complete call list within 2 s\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(MonitorSimTest, LiveJsonFollowsAnsweredMissedAndRefreshedCalls) {
  sim->AddCall(OutgoingDialling(), 4000);
  const pbxsim::SimCall answered = IncomingRinging(30);
  const pbxsim::SimCall missed = IncomingRinging(31);
  clock.At(3000, [&] { sim->AddCall(answered); });
  clock.At(5000, [&] { sim->AddCall(Answered(answered)); });
  clock.At(7000, [&] { sim->DeleteCall(answered.key); });
  clock.At(8000, [&] { sim->AddCall(missed); });
  clock.At(10000, [&] { sim->DeleteCall(missed.key); });
  // The outgoing call ends while its "Deleted" line is lost; the refresh
  // that follows no longer lists it.
  clock.At(15000, [&] {
    sim->Faults().loss = 1.0;
    sim->DeleteCall(OutgoingDialling().key);
    sim->Faults().loss = 0;
    sim->SendRefresh();
  });

  ASSERT_EQ(Run({"--format=jsonl", "127.0.0.1", "lanterns"}, 20000), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "");

  const std::vector<std::string> all = Events();
  ASSERT_GE(all.size(), 8u);
  const std::vector<std::string> start(all.begin(), all.begin() + 8);
  EXPECT_EQ(start, (std::vector<std::string>{"monitor_started", "login_sent", "logged_in",
                                             "system_identified", "call_list_requested",
                                             "call_added", "synchronised", "call_added"}));
  const json started = Lines()[0];
  EXPECT_EQ(started["address"], "127.0.0.1");
  EXPECT_EQ(started["tftp_port"], sim->TftpPort());
  EXPECT_EQ(started["event_port"], sim->EventPort());
  EXPECT_EQ(Find("system_identified")[0]["name"], "Front Desk");
  EXPECT_EQ(Find("system_identified")[0]["family"], 2);
  EXPECT_EQ(Find("system_identified")[0]["caption"], "Linnet [Front Desk]");

  // Answered: ringing, connected, gone; never missed.
  const std::vector<json> added = Find("call_added", "30.2.1");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["status"], "Ring");
  EXPECT_EQ(added[0]["image"], 1);
  const std::vector<json> changed = Find("call_changed", "30.2.1");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["status"], "Conn");
  EXPECT_EQ(changed[0]["image"], 2);
  ASSERT_EQ(Find("call_removed", "30.2.1").size(), 1u);
  EXPECT_EQ(Find("call_removed", "30.2.1")[0]["reason"], "deleted");
  EXPECT_TRUE(Find("missed_added", "30.2.1").empty());

  // Missed: one missed row with its wait, then the active row goes.
  const std::vector<json> missedRows = Find("missed_added");
  ASSERT_EQ(missedRows.size(), 1u);
  // It arrives within the tick's wait after the deletion at 10 s.
  const std::string missedTs = missedRows[0]["ts"];
  EXPECT_TRUE(missedTs.starts_with("2024-05-01T08:00:10.")) << missedTs;
  EXPECT_EQ(missedRows[0], (json{{"ts", missedTs},
                                 {"event", "missed_added"},
                                 {"key", "31.2.1"},
                                 {"id_first", 31},
                                 {"id_second", 2},
                                 {"id_flag", true},
                                 {"date_time", "05/01/24 - 09:30"},
                                 {"extension", "Sales"},
                                 {"number", "01632960456"},
                                 {"other_party", "Caf\xC3\xA9 \xE2\x82\xAC"},
                                 {"wait", "00:02"},
                                 {"start", "2024-05-01T09:30:08Z"},
                                 {"wait_s", 2},
                                 {"direction_word", "in"}}));
  EXPECT_EQ(Find("call_removed", "31.2.1")[0]["reason"], "deleted");

  // Refreshed away: swept by the new call list, not deleted and not missed.
  const std::vector<json> swept = Find("call_removed", "17.3.0");
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_EQ(swept[0]["reason"], "swept");

  // Stopped: logged out, and said so last.
  EXPECT_EQ(all[all.size() - 2], "logged_out");
  EXPECT_EQ(all.back(), "monitor_stopped");
  EXPECT_EQ(sim->Stats().logouts, 1u);
}

TEST_F(MonitorSimTest, SilenceLeadsToARelogin) {
  sim->AddCall(InternalConnected(), 1000);
  clock.At(2000, [this] { sim->Silence(85000); });
  ASSERT_EQ(Run({"--format=jsonl", "127.0.0.1", "lanterns"}, 110000), kExitOk) << err.str();

  // The system's last word was the sync line, 0.775 s in. The first
  // re-login comes 71 ticks later and fails after its logout (100 ms) and
  // wait (3.5 s); ticks resume a second after that, and 9 ticks on comes the
  // next, which fails too (the silence lasts until 87 s); the third works.
  const std::vector<json> relogins = Find("relogin");
  ASSERT_EQ(relogins.size(), 3u) << out.str();
  EXPECT_EQ(relogins[0]["ts"], "2024-05-01T08:01:11.775Z");
  EXPECT_EQ(relogins[1]["ts"], "2024-05-01T08:01:24.375Z");
  EXPECT_EQ(relogins[2]["ts"], "2024-05-01T08:01:36.975Z");

  // The first re-login logs out, which clears the call; once back, the new
  // call list brings it back.
  const std::vector<json> removed = Find("call_removed", "17.3.1");
  ASSERT_EQ(removed.size(), 2u) << "by the first re-login and by the final logout";
  EXPECT_EQ(removed[0]["reason"], "cleared");
  EXPECT_EQ(removed[0]["ts"], relogins[0]["ts"]);
  const std::vector<json> added = Find("call_added", "17.3.1");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_GT(added[1]["ts"], relogins[2]["ts"]);

  std::vector<std::string> afterLast;
  bool seen = false;
  for (const json& line : Lines()) {
    if (line == relogins[2]) seen = true;
    if (seen) afterLast.push_back(line["event"]);
  }
  // The new session's first frame (sequence 1) also breaks the old
  // numbering more than 10 s after the last request, so the link asks for
  // the list on that count too, before the re-login's own request.
  ASSERT_GE(afterLast.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(afterLast.begin(), afterLast.begin() + 9),
            (std::vector<std::string>{"relogin", "logged_out", "login_sent", "call_list_requested",
                                      "logged_in", "call_list_requested", "call_added",
                                      "call_changed", "synchronised"}));
  EXPECT_EQ(sim->Stats().loginsAccepted, 2u);
}

}  // namespace
}  // namespace linnet::monitor
