#pragma once

#include "scenario.h"

// Six calls that never change (only their lengths grow): one of every kind
// a client shows — outgoing, on hold with music, ringing, answered through a
// hunt group, internal, parked. Good for screenshots and steady tests.
namespace linnet::pbxsim {

class StaticScenario : public Scenario {
 public:
  std::string Name() const override { return "static"; }
  void Begin(CallTable& calls, uint32_t now) override;
  void Advance(CallTable&, uint32_t) override {}
  std::optional<uint32_t> NextDue(uint32_t) const override { return std::nullopt; }
};

}  // namespace linnet::pbxsim
