#pragma once

#include <cstdint>
#include <string>

#include "pbx_simulator.h"

// The simulator's command language, read line by line from stdin by
// linnet-pbxsim (and usable from tests): calls, refresh, faults, identity,
// scenarios. Holds a reference to the simulator it drives.
namespace linnet::pbxsim {

class SimCommands {
 public:
  struct Result {
    bool ok = true;
    std::string output;  // text for the user, lines ending in '\n'
    bool quit = false;
    uint32_t waitMs = 0;  // "wait": stop reading commands for this long
  };

  SimCommands(PbxSimulator& simulator, uint32_t seed, double speed, std::string scenario);

  Result Execute(const std::string& line);
  static std::string Help();

  double Speed() const { return speed_; }
  const std::string& ScenarioName() const { return scenario_; }

 private:
  Result CallCommand(const std::vector<std::string>& words);
  Result SetScenario(const std::string& name);
  std::string Status() const;

  PbxSimulator& sim_;
  uint32_t seed_;
  double speed_;
  std::string scenario_;
};

}  // namespace linnet::pbxsim
