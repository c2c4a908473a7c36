#pragma once
#include <charconv>
#include <cstdint>
#include <string>

namespace herd {

// A whole number written out as printf's "%0*lld" (or "%0*llx" in base 16) writes it: at least
// `width` characters, the sign first and zeros after it. Written with std::to_chars rather than
// the C library's printf, which would bring its whole formatter, floating point and all, into
// every program that writes a number (the page's modules download it).
inline std::string decimal(std::int64_t n, int width = 0, int base = 10) {
  char digits[24];
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::string out = n < 0 ? "-" : "";
  const int length = static_cast<int>(r.ptr - digits) + static_cast<int>(out.size());
  if (width > length) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, r.ptr);
  return out;
}

}  // namespace herd
