#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "call_table.h"

// A source of call traffic that the simulator drives from its clock: it
// changes the call table when its steps fall due. Owned by the simulator.
namespace linnet::pbxsim {

class Scenario {
 public:
  virtual ~Scenario() = default;

  virtual std::string Name() const = 0;
  // Called once when the scenario takes over the (empty) call table.
  virtual void Begin(CallTable& calls, uint32_t now) = 0;
  // Applies every step that is due at `now`.
  virtual void Advance(CallTable& calls, uint32_t now) = 0;
  // When the next step falls due (simulator clock), if any.
  virtual std::optional<uint32_t> NextDue(uint32_t now) const = 0;
  // Time compression: scenario seconds per clock second.
  virtual void SetSpeed(double /*speed*/) {}
};

// No traffic at all.
class IdleScenario : public Scenario {
 public:
  std::string Name() const override { return "idle"; }
  void Begin(CallTable&, uint32_t) override {}
  void Advance(CallTable&, uint32_t) override {}
  std::optional<uint32_t> NextDue(uint32_t) const override { return std::nullopt; }
};

}  // namespace linnet::pbxsim
