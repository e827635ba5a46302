#pragma once

#include <cstdint>
#include <string>

#include "bench_process.h"

// Starting the simulator program for the whole-program benchmarks and
// reading the ports it chose.
namespace linnet::bench {

struct SimulatorProcess {
  ChildProcess process;
  uint16_t tftpPort = 0;
  uint16_t eventPort = 0;
};

// linnet-pbxsim on 127.0.0.1, ephemeral ports, verbose, with `scenario`.
bool StartSimulator(const std::string& program, const std::string& scenario, SimulatorProcess& sim,
                    std::string* error);

// The environment that points a program at the simulator and a settings folder.
std::vector<std::string> LinnetEnvironment(const SimulatorProcess& sim,
                                           const std::string& registryDirectory);

// The value of --name=<text>, or `fallback`.
std::string TextOption(int argc, char** argv, const char* name, const std::string& fallback);

}  // namespace linnet::bench
