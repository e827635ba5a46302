#pragma once

#include <cstdint>
#include <random>

// The simulator's seeded random source. Faults and scenario traffic each own
// one, so a run with the same seed replays the same losses and the same calls.
namespace linnet::pbxsim {

class SimRandom {
 public:
  explicit SimRandom(uint32_t seed = 1);

  void Seed(uint32_t seed);
  uint32_t Next();
  // Uniform in [0, 1).
  double Uniform();
  // True with probability p; draws nothing when p is 0 or less, so turning a
  // fault off leaves the rest of the sequence unchanged.
  bool Chance(double p);
  // Uniform in [low, high], both included.
  uint32_t Range(uint32_t low, uint32_t high);

 private:
  std::mt19937 engine_;
};

}  // namespace linnet::pbxsim
