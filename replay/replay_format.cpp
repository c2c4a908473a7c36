/*
 * Holds the parsing and checks that scripts and replays share: counts, seconds as microseconds,
 * the version, the start limit and the error text. The parsers answer a bad word with an empty
 * result or false and leave the message to the caller, while the check functions throw through
 * failAtLine(). startOf() scans the text by itself and answers nothing for a bad value instead of
 * throwing.
 */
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
  // Words of up to 40 bytes stay whole, so a cut drops at least 9 bytes.
  if (word.size() > kShown + 8) {
    // If byte 32 continues a character begun at byte 31, the cut moves back to 31 and no half
    // character is shown.
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
    word = word.substr(0, end);
    cut = true;
  }
  // Appends: GCC 12 warns falsely about "'" + std::string(...) in an optimised build.
  std::string out;
  // Room for two quotes and the three UTF-8 bytes of the ellipsis.
  out.reserve(word.size() + 5);
  out += '\'';
  out += word;
  if (cut) out += "\u2026";
  out += '\'';
  return out;
}

std::optional<std::int64_t> tokenCount(std::string_view digits) {
  // Ten digits hold the limit and keep n far inside 64 bits. Leading zeros count as digits, so
  // 00000000001 is refused.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxTokenCount) return std::nullopt;
  return n;
}

bool parseSeconds(const std::string& word, std::int64_t& micros) {
  std::size_t i = 0;
  std::int64_t whole = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
    // Tested before the multiplication, so whole ends at 10000000009 at most and its microseconds
    // still fit 64 bits.
    if (whole > 1000000000) return false;  // far beyond any limit; keeps the sum in range
    whole = whole * 10 + (word[i] - '0');
    ++i;
  }
  if (i == 0) return false;
  std::int64_t fraction = 0;
  if (i < word.size() && word[i] == '.') {
    const std::size_t first = ++i;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
      if (i - first == 6) return false;  // finer than a microsecond
      fraction = fraction * 10 + (word[i] - '0');
      ++i;
    }
    const std::size_t count = i - first;
    if (count < 1 || count > 6) return false;
    // Scales to microseconds: .5 gives fraction 5 and count 1, and five multiplications make
    // 500000.
    for (std::size_t k = count; k < 6; ++k) fraction *= 10;
  }
  if (i != word.size()) return false;
  // Set only here, so a refused word leaves the caller's value as it was.
  micros = whole * 1000000 + fraction;
  return true;
}

void checkReplayVersion(int lineNo, std::string_view word) {
  const auto version = tokenCount(word);
  if (!version) failAtLine(lineNo, quotedWord(word) + " is not a replay version");
  if (*version != kReplayVersion)
    failAtLine(lineNo, "replay version " + std::string(word) +
                           " is not known (this herd reads version " + decimal(kReplayVersion) +
                           ")");
}

void checkStart(int lineNo, std::int64_t micros) {
  if (micros >= kMaxStartMicros) failAtLine(lineNo, "start must be below 86400");
}

std::optional<std::int64_t> startOf(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  // The last `start` counts, as in the reader; none may follow a `pass`.
  std::optional<std::int64_t> start;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view directive = line.substr(0, space);
    if (directive == "pass") break;
    if (directive != "start") continue;
    std::string_view value = space == std::string_view::npos ? "" : line.substr(space);
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    std::int64_t micros = 0;
    // A bad value ends the search at once, even if another `start` line is legal. A bare `start`
    // has an empty value and ends here too.
    if (!parseSeconds(std::string(value), micros) || micros >= kMaxStartMicros) return std::nullopt;
    start = micros;
  }
  return start;
}

}  // namespace herd
