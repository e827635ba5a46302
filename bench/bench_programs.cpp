/*
 * Starts the simulator program on ports the OS picks and reads those ports back from its output.
 * It also builds the environment that points a program at those ports and at a settings folder.
 * StartSimulator must succeed before LinnetEnvironment has ports to hand out.
 */
#include "bench_programs.h"

#include <cstdio>
#include <cstring>

namespace linnet::bench {

bool StartSimulator(const std::string& program, const std::string& scenario, SimulatorProcess& sim,
                    std::string* error) {
  if (!sim.process.Start(
          program, {"--tftp-port", "0", "--event-port", "0", "--scenario", scenario, "--verbose"},
          {}, error)) {
    return false;
  }
  if (!sim.process.WaitFor("Type help", std::chrono::seconds(10))) {
    if (error) *error = "linnet-pbxsim did not start: " + sim.process.Err();
    return false;
  }
  const size_t at = sim.process.Out().find("tftp port ");
  unsigned tftp = 0, event = 0;
  // sscanf starts at "tftp port " within all stdout so far, and both numbers must parse.
  if (at == std::string::npos || std::sscanf(sim.process.Out().c_str() + at,
                                             "tftp port %u, event port %u", &tftp, &event) != 2) {
    if (error) *error = "cannot read the simulator's ports from: " + sim.process.Out();
    return false;
  }
  sim.tftpPort = static_cast<uint16_t>(tftp);
  sim.eventPort = static_cast<uint16_t>(event);
  return true;
}

std::vector<std::string> LinnetEnvironment(const SimulatorProcess& sim,
                                           const std::string& registryDirectory) {
  return {"QT_QPA_PLATFORM=offscreen", "LINNET_REGISTRY_DIR=" + registryDirectory,
          "LINNET_TFTP_PORT=" + std::to_string(sim.tftpPort),
          "LINNET_EVENT_PORT=" + std::to_string(sim.eventPort)};
}

std::string TextOption(int argc, char** argv, const char* name, const std::string& fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      // The first matching argument wins, and "--name=" alone gives an empty string.
      return argv[i] + prefix.size();
    }
  }
  return fallback;
}

}  // namespace linnet::bench
