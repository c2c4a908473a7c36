#pragma once
#include <string>

namespace herd {

// The standard number format: a space (or "-"), at most seven significant digits without
// trailing zeros, no point for a whole number, no 0 before the point, then one space.
// Very large and very small magnitudes use an exponent, as in "1.234568E+07".
std::string formatNumber(float v);

}  // namespace herd
