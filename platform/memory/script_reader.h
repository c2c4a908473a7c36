#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/memory/memory_platform.h"

namespace herd {

// A script fault, naming its line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A script file that cannot be opened.
class ScriptOpenError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

// The largest script or replay read; a reader of files refuses a larger one before reading it.
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;

// The replay version this reader knows.
inline constexpr int kReplayVersion = 1;

// Reads a session script (start, poll, until and timed keys) or, after a `replay` line, a
// replay (start, until and the passes: every poll of a game). Throws ScriptError.
MemoryPlatform::Settings parseScript(const std::string& text);

// The text of a script or replay file, for parseScript. A file larger than kMaxScriptBytes is
// refused without being read (one that is not a regular file, a pipe say, is read up to one byte
// past the limit). Throws ScriptOpenError ("cannot open script 'PATH'") or ScriptError ("larger
// than 16 MB").
std::string readScriptFile(const std::string& path);

// A script number: digits, optionally a point and 1 to 6 more digits, as microseconds.
bool parseSeconds(const std::string& word, std::int64_t& micros);

}  // namespace herd
