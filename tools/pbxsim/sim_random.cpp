/*
 * Wraps a seeded 32-bit Mersenne Twister. Uniform, Chance and Range are all built on Next.
 */
#include "sim_random.h"

namespace linnet::pbxsim {

SimRandom::SimRandom(uint32_t seed) : engine_(seed) {}

void SimRandom::Seed(uint32_t seed) { engine_.seed(seed); }

uint32_t SimRandom::Next() { return static_cast<uint32_t>(engine_()); }

// Dividing by 2^32 keeps the result below 1: the largest draw, 4294967295, gives about
// 0.99999999977.
double SimRandom::Uniform() { return Next() / 4294967296.0; }

bool SimRandom::Chance(double p) {
  if (p <= 0) return false;
  if (p >= 1) return true;
  return Uniform() < p;
}

uint32_t SimRandom::Range(uint32_t low, uint32_t high) {
  if (high <= low) return low;
  const uint64_t span = static_cast<uint64_t>(high) - low + 1;
  // span is computed in 64 bits, so the full range 0..0xFFFFFFFF gives 2^32 rather than 0.
  // Range(5, 7) has span 3 and returns 5 + Next() % 3.
  return low + static_cast<uint32_t>(Next() % span);
}

}  // namespace linnet::pbxsim
