#pragma once
#include <cmath>

namespace herd {

// Expressions are carried with a 64-bit significand and rounded to single only when stored.
using Wide = long double;

inline Wide floorValue(Wide v) {
  return std::floor(v);
}
// Arc tangent in radians, in (-pi/2, pi/2).
inline Wide arcTangent(Wide v) {
  return std::atan(v);
}
// b to the power e; the game only squares, also for b of 0 or below.
inline Wide power(Wide b, int e) {
  return e == 2 ? b * b : std::pow(b, static_cast<Wide>(e));
}
inline Wide squareRoot(Wide v) {
  return std::sqrt(v);
}

}  // namespace herd
