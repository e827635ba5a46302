#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "scenario.h"
#include "sim_random.h"

// A working day of an eight-extension office: outside calls ringing on
// extensions (some through hunt groups) that are answered, transferred or
// missed; outgoing calls that are answered or not, put on hold or parked;
// internal calls between extensions. Calls last from seconds to minutes.
// `speed` compresses time (10: ten scenario seconds per clock second). The
// traffic depends only on the seed, not on faults or clients.
namespace linnet::pbxsim {

struct OfficeDayOptions {
  uint32_t seed = 1;
  double speed = 1;
  double callsPerMinute = 2.5;  // new calls per scenario minute, on average
  size_t maxCalls = 12;         // no new call starts while this many are up
};

class OfficeDayScenario : public Scenario {
 public:
  explicit OfficeDayScenario(OfficeDayOptions options = {});

  std::string Name() const override { return "office-day"; }
  void Begin(CallTable& calls, uint32_t now) override;
  void Advance(CallTable& calls, uint32_t now) override;
  std::optional<uint32_t> NextDue(uint32_t now) const override;
  void SetSpeed(double speed) override { options_.speed = speed; }

  uint64_t ScenarioMs() const { return scenarioMs_; }
  uint64_t CallsStarted() const { return callsStarted_; }

 private:
  using Change = std::function<void(SimCall&)>;
  struct Step {
    SimCallKey key;
    enum class Kind { Create, Change, Remove } kind = Kind::Change;
    SimCall created;
    Change change;
  };

  void At(uint64_t ms, Step step);
  void Create(uint64_t ms, const SimCall& call);
  void Modify(uint64_t ms, const SimCallKey& key, Change change);
  void Remove(uint64_t ms, const SimCallKey& key);
  void Apply(CallTable& calls, const Step& step, uint32_t now);

  void StartCall(uint64_t at);
  void IncomingCall(uint64_t at, uint32_t id);
  void OutgoingCall(uint64_t at, uint32_t id);
  void InternalCall(uint64_t at, uint32_t id);
  uint64_t NextArrivalGap();
  // A random duration in [low, high] seconds, in milliseconds.
  uint64_t Seconds(uint32_t low, uint32_t high);

  OfficeDayOptions options_;
  SimRandom random_;
  uint32_t lastNow_ = 0;
  double scenarioExact_ = 0;
  uint64_t scenarioMs_ = 0;
  uint64_t nextArrival_ = 0;
  uint32_t nextId_ = 17;
  uint64_t callsStarted_ = 0;
  std::multimap<uint64_t, Step> steps_;
};

}  // namespace linnet::pbxsim
