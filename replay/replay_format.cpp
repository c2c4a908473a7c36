#include "replay/replay_format.h"

#include "machine/decimal.h"

namespace herd {

void failAtLine(int lineNo, const std::string& what) {
  throw ScriptError("line " + decimal(lineNo) + ": " + what);
}

std::string quotedWord(std::string_view word) {
  // The cut goes back to the start of a character.
  constexpr std::size_t kShown = 32;
  bool cut = false;
  if (word.size() > kShown + 8) {
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
    word = word.substr(0, end);
    cut = true;
  }
  // Appends: GCC 12 warns falsely about "'" + std::string(...) in an optimised build.
  std::string out;
  out.reserve(word.size() + 5);
  out += '\'';
  out += word;
  if (cut) out += "\u2026";
  out += '\'';
  return out;
}

std::optional<std::int64_t> tokenCount(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxTokenCount) return std::nullopt;
  return n;
}

}  // namespace herd
