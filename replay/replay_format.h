#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace herd {

// A replay is a session script that gives every keyboard poll of a game instead of a poll pace
// and timed keys:
//
//   replay 1
//   start 40000.123456
//   pass 37 L 3 L 12 +2 K 5 Space =J 200
//   pass 18 ~ 40 z
//
// After the `replay` line (the format's version) and `start` (the launch's time of day), its
// `pass` lines hold one stream of tokens, each placed on the steps of the clock's counter
// relative to the poll before (the first to the launch):
// - N: N polls a step apart, reading no key;
// - KEY: one poll one step on, reading the key (replay_keys.h spells keys);
// - =KEY: one more poll in the step of the poll before, reading the key;
// - +N: N steps without a poll.
// A replay has no `poll` or `at`; its `until` is kReplayDefaultUntilMicros unless given, and the
// run ends as at `until` when its passes are done. `#` at the start of a line makes a comment;
// the recorder writes its header there (replay_header.h), which no player needs: only the
// board reads the time it claims.
//
// Here: the version, the limits, the numbers, the checks of `replay` and `start` and the errors
// the format shares with every script. The recorder writes replays (replay_recorder.h); the
// pass reader reads `pass` lines into tokens (pass_reader.h) and the cursor plays them back
// poll by poll (pass_stream.h).

// The version the recorder writes and the reader knows.
inline constexpr int kReplayVersion = 1;

// The largest script or replay read, 16 MB; a reader of files refuses a larger one before
// reading it.
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;
// The same, as messages name it.
inline constexpr const char* kMaxScriptBytesText = "16 MB";

// A `start` is a time of day: below this many microseconds.
inline constexpr std::int64_t kMaxStartMicros = 86400ll * 1000000;

// The most one count or skip token holds; longer runs take several tokens.
inline constexpr std::int64_t kMaxTokenCount = 1000000000;

// The longest run, in microseconds after the launch: the largest `until`, and a replay's
// `until` when it gives none.
inline constexpr std::int64_t kReplayDefaultUntilMicros = 864000ll * 1000000;

// A fault in a script or replay, naming its line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ScriptError("line N: WHAT").
[[noreturn]] void failAtLine(int lineNo, const std::string& what);

// A word of the file as a message names it: in quotes, and cut after its first characters (a
// hostile file's one word may be megabytes long). The word is whole UTF-8.
std::string quotedWord(std::string_view word);

// Whole digits from 1 to kMaxTokenCount, or nothing.
std::optional<std::int64_t> tokenCount(std::string_view digits);

// A script number: digits, optionally a point and 1 to 6 more digits, as microseconds.
bool parseSeconds(const std::string& word, std::int64_t& micros);

// The checks of the `replay` line's version and of a `start` value, as every reader makes them:
// they throw ScriptError naming the line.
void checkReplayVersion(int lineNo, std::string_view word);
void checkStart(int lineNo, std::int64_t micros);

// The `start` of a script or replay as its reader would take it, from its last `start` line
// before any `pass`; nothing when it has none, or its value is not a legal start. Reads nothing
// else of the file, so that a front end can place a replay without its reader.
std::optional<std::int64_t> startOf(std::string_view text);

}  // namespace herd
