/*
 * Turns the text of a session script into platform settings in one pass over its lines. Each line
 * is split at white space, its word count is checked, its number becomes microseconds through
 * parseSeconds, and the directive decides the range and the setting it fills. The first fault
 * throws a ScriptError, so a caller gets complete settings or none. A repeated start, poll or
 * until replaces the earlier one, while at lines add keys in the order of the text.
 */
#include "tools/herd_sim/script.h"

#include <sstream>
#include <vector>

#include "platform/keys.h"

namespace herd {

namespace {

constexpr std::int64_t kMicros = 1000000;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

[[noreturn]] void fail(int lineNo, const std::string& what) {
  throw ScriptError("line " + std::to_string(lineNo) + ": " + what);
}

std::int64_t number(int lineNo, const std::string& word) {
  std::int64_t micros = 0;
  if (!parseSeconds(word, micros)) fail(lineNo, "'" + word + "' is not a number");
  return micros;
}

}  // namespace

// Leaves micros untouched when it returns false. There is no sign, so a result is never negative.
bool parseSeconds(const std::string& word, std::int64_t& micros) {
  std::size_t i = 0;
  std::int64_t whole = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
    // The largest whole part that passes is 10000000009, about 10^16 microseconds, which
    // std::int64_t holds easily.
    if (whole > 1000000000) return false;  // far beyond any limit; keeps the sum in range
    whole = whole * 10 + (word[i] - '0');
    ++i;
  }
  // At least one digit must come before the point: ".5" is refused, and so is an empty word.
  if (i == 0) return false;
  std::int64_t fraction = 0;
  if (i < word.size() && word[i] == '.') {
    const std::size_t first = ++i;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
      fraction = fraction * 10 + (word[i] - '0');
      ++i;
    }
    const std::size_t count = i - first;
    if (count < 1 || count > 6) return false;
    // Scales by the number of digits, not their value, so leading zeros count: "2.05" reads 5 from
    // two digits, grows to 50000 and gives 2050000.
    for (std::size_t k = count; k < 6; ++k) fraction *= 10;
  }
  if (i != word.size()) return false;
  micros = whole * kMicros + fraction;
  return true;
}

MemoryPlatform::Settings parseScript(const std::string& text) {
  MemoryPlatform::Settings settings;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = words(line);
    // A # starts a comment only at the first word. In "poll 1 # fast" it counts as extra words and
    // is a fault.
    if (w.empty() || w[0][0] == '#') continue;

    const std::string& directive = w[0];
    // The count includes the directive itself: at takes a time and a key, the others one value.
    // Checking it first makes w[1] and w[2] valid below.
    const std::size_t expected = directive == "at" ? 3 : 2;
    if (directive != "at" && directive != "start" && directive != "poll" && directive != "until")
      fail(lineNo, "unknown directive '" + directive + "'");
    if (w.size() < expected) fail(lineNo, "'" + directive + "' is missing a value");
    if (w.size() > expected) fail(lineNo, "extra words after '" + directive + "'");

    const std::int64_t value = number(lineNo, w[1]);
    if (directive == "start") {
      // A time of day, so 86400 itself is refused, while until may equal its limit of ten days.
      if (value >= 86400 * kMicros) fail(lineNo, "start must be below 86400");
      settings.startMicros = value;
    } else if (directive == "poll") {
      if (value <= 0) fail(lineNo, "poll must be above 0");
      settings.pollMicros = value;
    } else if (directive == "until") {
      if (value > 864000 * kMicros) fail(lineNo, "until must be at most 864000");
      settings.untilMicros = value;
    } else {
      const auto key = keyFromName(w[2]);
      if (!key) fail(lineNo, "unknown key '" + w[2] + "'");
      settings.keys.push_back({value, *key});
    }
  }
  return settings;
}

}  // namespace herd
