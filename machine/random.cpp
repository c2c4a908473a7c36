/*
 * Seeds and steps the generator: each draw advances the 64-bit state by a fixed step, mixes a copy
 * and keeps 24 bits.
 */
#include "machine/random.h"

#include <cstring>

namespace herd {

void Random::seed(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  state_ = bits;
}

float Random::fraction() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) / 16777216.0f;
}

}  // namespace herd
