#pragma once
#include <cmath>
#include <limits>

namespace herd {

// The wide type: expressions are carried in it and rounded to single only when stored. The
// game's rules want a 64-bit significand, the x87 extended format that long double is on
// x86-64.
//
// WebAssembly has no such format: its long double is IEEE binary128 (a 113-bit significand, in
// software), and that is the type that keeps the traces identical there. Most of the game's
// expressions are sums, differences and products of two singles, or squares of such
// differences summed: their exact values need at most 64 bits, so both formats hold them
// exactly and every comparison and rounding to single agrees. What rounds in x87 (the flee
// direction's quotient, its arc tangent and the division by PI; square roots; the report's
// division by ten) rounds in binary128 too, only nearer to the true value; the two can differ
// once rounded to single only if the true value lies within about 2^-62 of a single's
// rounding point, about one chance in 2^38 per flee step. double is further off: it rounds where
// x87 is exact (a sum of two such squares can need all 64 bits) and its arc tangent is 2^11
// times coarser.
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
// b to a whole power e of 0 or more, by repeated products: b * b for the squares the game
// takes, also for b of 0 or below.
inline Wide power(Wide b, int e) {
  Wide r = 1;
  for (int i = 0; i < e; ++i) r *= b;
  return r;
}
inline Wide squareRoot(Wide v) {
  return std::sqrt(v);
}

}  // namespace herd
