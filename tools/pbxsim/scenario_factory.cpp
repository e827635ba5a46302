/*
 * Maps a scenario name to a new scenario; only office-day takes the seed and speed. An unknown
 * name gives null, which SetScenario turns into the idle scenario.
 */
#include "scenario_factory.h"

#include "office_day_scenario.h"
#include "static_scenario.h"

namespace linnet::pbxsim {

std::unique_ptr<Scenario> MakeScenario(const std::string& name, uint32_t seed, double speed) {
  if (name == "office-day") {
    OfficeDayOptions options;
    options.seed = seed;
    options.speed = speed;
    return std::make_unique<OfficeDayScenario>(options);
  }
  if (name == "idle") return std::make_unique<IdleScenario>();
  if (name == "static") return std::make_unique<StaticScenario>();
  return nullptr;
}

}  // namespace linnet::pbxsim
