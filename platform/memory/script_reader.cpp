/*
 * Reads the text of a script or replay into the settings the in-memory platform plays.
 * readScriptFile fetches the text within a size limit; parseScript checks the size and has
 * readScript go through it line by line, splitting each into words and acting on the first. Line
 * numbers remembered on the way enforce the order: replay before start, both before any pass, and
 * no poll or at in a replay. Pass lines go to a PassReader, whose result is fetched after the last
 * line. The first fault ends the reading with an error.
 */
#include "platform/memory/script_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "machine/decimal.h"
#include "machine/keys.h"
#include "replay/pass_reader.h"
#include "replay/replay_format.h"

namespace herd {

namespace {

// Both the highest `until` a file may give and the one a replay gets when it gives none.
constexpr std::int64_t kMaxUntil = kReplayDefaultUntilMicros;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into the line, so the text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const std::size_t first = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Trailing spaces leave i at first, and no empty word is added.
    if (i > first) out.push_back(line.substr(first, i - first));
  }
  return out;
}

// Well-formed UTF-8 without NUL: no stray, overlong or surrogate sequences.
bool isText(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    // The smallest code that needs this many bytes; anything below it is an overlong form.
    unsigned lowest = 0;
    unsigned code = 0;
    if ((c & 0xE0) == 0xC0) {
      more = 1, lowest = 0x80, code = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, lowest = 0x800, code = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, lowest = 0x10000, code = c & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the line is refused before its missing bytes are read.
    if (i + static_cast<std::size_t>(more) >= line.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3Fu);
    }
    // The bytes C0 AF decode to 0x2F, below the 0x80 that two bytes must reach, so they are
    // refused.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// Whether lines end in CR alone somewhere (as old Mac text does): this reader takes LF and CR
// LF, so such a file reads as one long line, and its message says why.
bool hasLoneCr(std::string_view text) {
  // A CR as the very last character is not counted.
  for (std::size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
    if (i + 1 < text.size() && text[i + 1] != '\n') return true;
  return false;
}

// The script writes seconds; the result is in microseconds.
std::int64_t number(int lineNo, std::string_view word) {
  std::int64_t micros = 0;
  if (!parseSeconds(std::string(word), micros))
    failAtLine(lineNo, quotedWord(word) + " is not a number");
  return micros;
}

}  // namespace

std::string readScriptFile(const std::string& path) {
  // Binary, so that the file's own line ends reach the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptOpenError("cannot open script '" + path + "'");
  struct stat info {};
  // Only a regular file's size is relied on; for anything else the loop below sets the bound.
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kMaxScriptBytes)
    throw ScriptError(std::string("larger than ") + kMaxScriptBytesText);
  std::string text;
  char chunk[65536];
  // The last chunk is usually short, which puts the stream in a failed state, so the test is on
  // gcount and its bytes are still kept. Text past the limit is kept too, for parseScript to
  // refuse.
  while (text.size() <= kMaxScriptBytes && in.read(chunk, sizeof chunk).gcount() > 0)
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  return text;
}

namespace {

MemoryPlatform::Settings readScript(std::string_view all) {
  MemoryPlatform::Settings settings;
  PassReader passes;
  int timedLine = 0;  // the first `poll` or `at` line, which a replay must not have
  int startLine = 0;
  int passLine = 0;
  int replayLine = 0;
  bool untilGiven = false;
  bool directives = false;  // any line but a blank one or a comment

  int lineNo = 0;
  // A byte-order mark, as some editors put at the start of UTF-8 text, is no part of line 1.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::size_t at =
      all.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  for (; at < all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(at, end - at);
    // After a final line end this reaches the end of the text, so no empty last line is counted.
    at = end + 1;
    ++lineNo;
    // Takes the CR of a CR LF line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isText(line)) failAtLine(lineNo, "not a text file");
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0][0] == '#') continue;

    const std::string_view directive = w[0];
    if (directive == "pass") {
      if (!settings.replay)
        failAtLine(lineNo, "'pass' belongs to a replay: a 'replay 1' line comes first");
      // The first pass line is the one a late `start` is told about.
      if (!passLine) passLine = lineNo;
      passes.read(lineNo, w);
      directives = true;
      continue;
    }
    // The count includes the directive itself: `at` takes a time and a key, the others one value.
    const std::size_t expected = directive == "at" ? 3 : 2;
    if (directive != "at" && directive != "start" && directive != "poll" && directive != "until" &&
        directive != "replay")
      failAtLine(lineNo, "unknown directive " + quotedWord(directive));
    if (w.size() < expected) failAtLine(lineNo, quotedWord(directive) + " is missing a value");
    if (w.size() > expected) failAtLine(lineNo, "extra words after " + quotedWord(directive));

    if (directive == "replay") {
      // Handled before number() below, since this value is a format version and not a time.
      checkReplayVersion(lineNo, w[1]);
      if (settings.replay) failAtLine(lineNo, "a second 'replay' line");
      if (startLine)
        failAtLine(lineNo, "'replay' must come before 'start' (line " + decimal(startLine) + ")");
      if (timedLine)
        failAtLine(lineNo, "a replay has no 'poll' or 'at' (line " + decimal(timedLine) + ")");
      settings.replay = true;
      replayLine = lineNo;
      continue;
    }
    if ((directive == "poll" || directive == "at") && settings.replay)
      failAtLine(lineNo,
                 "a replay has no " + quotedWord(directive) + ": its passes give every poll");

    const std::int64_t value = number(lineNo, w[1]);
    directives = true;
    if (directive == "start") {
      checkStart(lineNo, value);
      if (passLine)
        failAtLine(lineNo, "'start' must come before 'pass' (line " + decimal(passLine) + ")");
      settings.startMicros = value;
      startLine = lineNo;
    } else if (directive == "poll") {
      if (value <= 0) failAtLine(lineNo, "poll must be above 0");
      settings.pollMicros = value;
      if (!timedLine) timedLine = lineNo;
    } else if (directive == "until") {
      if (value > kMaxUntil) failAtLine(lineNo, "until must be at most 864000");
      settings.untilMicros = value;
      untilGiven = true;
    } else {
      // Only `at` is left here, as unknown directives were refused above. A key for second 2 is
      // stored at 2000000; the constructor of ScriptInput sorts the keys, so lines may come in any
      // order.
      const auto key = keyFromName(w[2]);
      if (!key) failAtLine(lineNo, "unknown key " + quotedWord(w[2]));
      settings.keys.push_back({value, *key});
      if (!timedLine) timedLine = lineNo;
    }
  }
  // Nothing to play is a fault, not a default session of an hour or a replay of ten days.
  if (!directives && !settings.replay)
    failAtLine(std::max(lineNo, 1), "no directive in the file: it is empty, or only comments");
  // An `until` alone does not make a replay.
  if (settings.replay && !startLine && !passLine)
    failAtLine(replayLine, "a replay with no 'start' and no 'pass' line");
  if (settings.replay) {
    settings.passes = passes.done();
    // The default of one hour for scripts would cut a longer replay short.
    if (!untilGiven) settings.untilMicros = kMaxUntil;
  }
  return settings;
}

}  // namespace

MemoryPlatform::Settings parseScript(const std::string& text) {
  // Checked here as well, for text that did not come through readScriptFile.
  if (text.size() > kMaxScriptBytes)
    throw ScriptError(std::string("larger than ") + kMaxScriptBytesText);
  try {
    return readScript(text);
  } catch (const ScriptError& e) {
    // Rethrows the same exception, its type kept, when the line ends cannot be the cause.
    if (!hasLoneCr(text)) throw;
    throw ScriptError(std::string(e.what()) +
                      " (its lines end in CR alone; this reader takes LF or CR LF line ends)");
  }
}

}  // namespace herd
