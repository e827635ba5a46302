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

TEST(MonitorLongList, OncePrintsEveryCallOfA2MiBList) {
  testing::VirtualMonitorHost host;
  pbxsim::SimulatorOptions options;
  options.clock = [&host] { return host.Clock().Now(); };
  pbxsim::PbxSimulator sim(options);
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  host.SetSimulator(&sim);
  sim.FillCalls(8000, pbxsim::kFillerLineBytes);
  ASSERT_GT(sim.Calls().CallListText(sim.Now()).size(), 2u << 20);

  linnet::testsupport::TempRegistry registry;
  std::ostringstream out;
  std::ostringstream err;
  MonitorEnvironment env;
  env.host = &host;
  env.out = &out;
  env.err = &err;
  env.registryDirectory = registry.Directory();
  env.ports = LinkPorts{sim.TftpPort(), sim.EventPort()};
  const ParsedOptions parsed =
      ParseMonitorOptions({"--once", "--format=jsonl", "127.0.0.1", "lanterns"});
  ASSERT_EQ(parsed.error, "");

  ASSERT_EQ(RunMonitor(parsed.options, env), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "");
  std::vector<nlohmann::json> calls;
  std::istringstream text(out.str());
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
  testing::VirtualMonitorHost host;
  pbxsim::SimulatorOptions options;
  options.clock = [&host] { return host.Clock().Now(); };
  pbxsim::PbxSimulator sim(options);
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  host.SetSimulator(&sim);
  sim.FillCalls(4300, pbxsim::kMaxFillerLineBytes);
  ASSERT_GT(sim.Calls().CallListText(sim.Now()).size(), 8u << 20);

  linnet::testsupport::TempRegistry registry;
  std::ostringstream out;
  std::ostringstream err;
  MonitorEnvironment env;
  env.host = &host;
  env.out = &out;
  env.err = &err;
  env.registryDirectory = registry.Directory();
  env.ports = LinkPorts{sim.TftpPort(), sim.EventPort()};
  const ParsedOptions parsed =
      ParseMonitorOptions({"--once", "--timeout=600", "127.0.0.1", "lanterns"});
  ASSERT_EQ(parsed.error, "");

  const uint32_t start = host.Clock().Now();
  EXPECT_EQ(RunMonitor(parsed.options, env), kExitNoAnswer);
  EXPECT_EQ(err.str(),
            "linnet-monitor: 127.0.0.1 sent a call list longer than 8 MiB (over 30,000 calls), "
            "which is not read\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_LT(host.Clock().Now() - start, 600000u) << "it did not wait out the timeout";
  EXPECT_EQ(sim.Stats().transfersCompleted, 2u) << "the system finished sending it";
  EXPECT_EQ(sim.Stats().logouts, 1u);
}

}  // namespace
}  // namespace linnet::monitor
