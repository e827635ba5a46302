// linnet-monitor --once against a system whose call list is far longer than
// 32000 bytes: every call is printed. In-process, on 127.0.0.1 with ephemeral
// ports, on one virtual clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor_program.h"
#include "monitor/virtual_monitor_host.h"
#include "pbxsim/filler_calls.h"
#include "pbxsim/pbx_simulator.h"
#include "support/temp_registry.h"

namespace linnet::monitor {
namespace {

// A run of `linnet-monitor --once` against the in-process simulator filled
// with `calls` calls whose list lines are `lineBytes` long.
class LongListRun {
 public:
  LongListRun(size_t calls, size_t lineBytes) {
    std::string error;
    EXPECT_TRUE(sim_.Start(&error)) << error;
    host_.SetSimulator(&sim_);
    sim_.FillCalls(calls, lineBytes);
  }

  int Run(const std::vector<std::string>& arguments) {
    MonitorEnvironment env;
    env.host = &host_;
    env.out = &out_;
    env.err = &err_;
    env.registryDirectory = registry_.Directory();
    env.ports = LinkPorts{sim_.TftpPort(), sim_.EventPort()};
    const ParsedOptions parsed = ParseMonitorOptions(arguments);
    EXPECT_EQ(parsed.error, "");
    return RunMonitor(parsed.options, env);
  }

  testing::VirtualMonitorHost& Host() { return host_; }
  pbxsim::PbxSimulator& Sim() { return sim_; }
  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }

 private:
  // The simulator on the monitor's virtual clock.
  static pbxsim::SimulatorOptions OnClockOf(testing::VirtualMonitorHost& host) {
    pbxsim::SimulatorOptions options;
    options.clock = [&host] { return host.Clock().Now(); };
    return options;
  }

  testing::VirtualMonitorHost host_;
  pbxsim::PbxSimulator sim_{OnClockOf(host_)};
  linnet::testsupport::TempRegistry registry_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST(MonitorLongList, OncePrintsEveryCallOfA2MiBList) {
  LongListRun run(8000, pbxsim::kFillerLineBytes);
  pbxsim::PbxSimulator& sim = run.Sim();
  ASSERT_GT(sim.Calls().CallListText(sim.Now()).size(), 2u << 20);

  ASSERT_EQ(run.Run({"--once", "--format=jsonl", "127.0.0.1", "lanterns"}), kExitOk) << run.Err();
  EXPECT_EQ(run.Err(), "");
  std::vector<nlohmann::json> calls;
  std::istringstream text(run.Out());
  for (std::string line; std::getline(text, line);) calls.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(calls.size(), 8000u);
  for (size_t i = 0; i < calls.size(); i += 1999) {
    const pbxsim::SimCall call = pbxsim::FillerCall(static_cast<uint32_t>(i + 1));
    EXPECT_EQ(calls[i]["event"], "call");
    EXPECT_EQ(calls[i]["key"], std::to_string(i + 1) + ".1.0");
    EXPECT_EQ(calls[i]["number"], call.calledNumber);
    EXPECT_EQ(calls[i]["status"], "Conn");
  }
  EXPECT_EQ(calls.back()["key"], "8000.1.0");
  EXPECT_EQ(sim.Stats().transfersCompleted, 2u);  // who_is and the call list
  EXPECT_EQ(sim.Stats().logouts, 1u);
}

// Over 8 MiB the list is acknowledged but not read: --once says so at once
// instead of waiting out its timeout for a list that never completes.
TEST(MonitorLongList, OnceSaysWhenTheListIsLongerThanItReads) {
  LongListRun run(4300, pbxsim::kMaxFillerLineBytes);
  pbxsim::PbxSimulator& sim = run.Sim();
  ASSERT_GT(sim.Calls().CallListText(sim.Now()).size(), 8u << 20);

  const uint32_t start = run.Host().Clock().Now();
  EXPECT_EQ(run.Run({"--once", "--timeout=600", "127.0.0.1", "lanterns"}), kExitNoAnswer);
  EXPECT_EQ(run.Err(),
            "linnet-monitor: 127.0.0.1 sent a call list longer than 8 MiB (over 30,000 calls), "
            "which is not read\n");
  EXPECT_EQ(run.Out(), "");
  EXPECT_LT(run.Host().Clock().Now() - start, 600000u) << "it did not wait out the timeout";
  EXPECT_EQ(sim.Stats().transfersCompleted, 2u) << "the system finished sending it";
  EXPECT_EQ(sim.Stats().logouts, 1u);
}

}  // namespace
}  // namespace linnet::monitor
