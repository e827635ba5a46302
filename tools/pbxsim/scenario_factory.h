#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scenario.h"

// Builds a scenario by its command-line name: "office-day", "idle" or "static".
namespace linnet::pbxsim {

std::unique_ptr<Scenario> MakeScenario(const std::string& name, uint32_t seed, double speed);

}  // namespace linnet::pbxsim
