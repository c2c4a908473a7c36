/*
 * Lets snprintf round to seven significant digits, then strips trailing zeros and places the point
 * itself from the decimal exponent. Exponents from -4 to 6 give plain notation, others the E form.
 */
#include "platform/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace herd {

std::string formatNumber(float v) {
  std::string out = v < 0 ? "-" : " ";
  const double magnitude = std::fabs(static_cast<double>(v));
  if (magnitude == 0) return out + "0 ";

  // Seven significant digits, rounded to nearest, as mantissa digits and a decimal exponent.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", magnitude);
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 6);
  // The layout is fixed: a digit, the point, six digits, "e", then the signed exponent from index
  // 9.
  const int exponent = std::atoi(buf + 9);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent < -4 || exponent >= 7) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp;
  } else if (exponent < 0) {
    // 0.05 has digits "5" and exponent -2: one zero goes in, giving ".05".
    out += '.';
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // 1200 has digits "12" and whole 4, so two zeros follow; 12.5 splits "125" after 2.
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  }
  return out + " ";
}

}  // namespace herd
