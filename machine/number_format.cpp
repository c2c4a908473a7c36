#include "machine/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/decimal.h"

namespace herd {

namespace {

// Significant digits, and the decimal exponent of the first.
struct Digits {
  std::string digits;
  int exponent;
};

// The digits of a finite, nonzero float's exact value rounded to `count`, to nearest with ties
// to even, as a correct printf rounds them. The value is m * 2^e exactly; as a whole number
// m * 2^e (e >= 0) or m * 5^-e (e < 0), in base 10^9 limbs, it holds every decimal digit of
// the value.
Digits roundedDigits(float magnitude, std::size_t count) {
  int e = 0;
  const float fraction = std::frexp(magnitude, &e);
  auto m = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
  e -= 24;
  std::vector<std::uint32_t> limbs{m};  // least significant first
  const std::uint32_t factor = e >= 0 ? 2 : 5;
  for (int i = 0; i < std::abs(e); ++i) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string all = decimal(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) all += decimal(limbs[i], 9);
  // The value is all * 10^(e < 0 ? e : 0).
  int exponent = static_cast<int>(all.size()) - 1 + (e < 0 ? e : 0);
  if (all.size() <= count) return {all, exponent};

  std::string kept = all.substr(0, count);
  const char next = all[count];
  const bool rest = all.find_first_not_of('0', count + 1) != std::string::npos;
  const bool up = next > '5' || (next == '5' && (rest || (kept.back() - '0') % 2 == 1));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    } else {
      ++kept[i - 1];
    }
  }
  return {kept, exponent};
}

}  // namespace

std::string formatNumber(float v) {
  std::string out = v < 0 ? "-" : " ";
  const float magnitude = std::fabs(v);
  if (magnitude == 0) return out + "0 ";

  // Seven significant digits, rounded to nearest, as mantissa digits and a decimal exponent.
  Digits rounded = roundedDigits(magnitude, 7);
  std::string& digits = rounded.digits;
  const int exponent = rounded.exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent < -4 || exponent >= 7) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int shown = std::abs(exponent);
    out += exponent < 0 ? "E-" : "E+";
    out += decimal(shown, 2);
  } else if (exponent < 0) {
    out += '.';
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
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
