#pragma once
#include <cstdint>

namespace herd {

// The game's one random generator (SplitMix64), giving multiples of 2^-24 in [0, 1).
class Random {
 public:
  // The state becomes the 32-bit pattern of the single v.
  void seed(float v);
  float fraction();

 private:
  std::uint64_t state_ = 0;
};

}  // namespace herd
