#pragma once
#include <cmath>
#include <limits>

namespace herd {

// The wide type: expressions are carried in it and rounded to single only when stored. The
// game's rules want a 64-bit significand, the x87 extended format that long double is on
// x86-64.
//
// WebAssembly has no such format: its long double is IEEE binary128, a 113-bit significand in
// software. The game's expressions are sums, differences and products of two singles (exact
// in both formats, so identical), and a few quotients, square roots and arc tangents that both
// round close to the true value; the 113-bit one lands nearer still, and the results only
// ever differ once rounded to single or compared if the true value lies within 2^-40 of a
// single's rounding point or of a comparison's bound, which the game's values never come
// near (their quantum is 2^-24 and coarser). double would not do: a sum of two squares of
// differences needs up to 64 bits and would round where x87 does not. So binary128 it is,
// and herd-sim's traces of the reference games are checked byte for byte against the native
// ones.
//
// Any other target must show what it has before it builds.
using Wide = long double;

#if defined(__x86_64__) || defined(__i386__)
static_assert(std::numeric_limits<Wide>::digits == 64,
              "long double must be the x87 extended format with a 64-bit significand");
#elif defined(__wasm__)
static_assert(std::numeric_limits<Wide>::digits == 113,
              "WebAssembly's long double is expected to be binary128");
#else
static_assert(std::numeric_limits<Wide>::digits >= 64,
              "this target's long double is narrower than the 64-bit significand the game needs");
#endif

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
