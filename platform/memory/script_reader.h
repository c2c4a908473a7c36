#pragma once
#include <cstdint>
#include <string>

#include "platform/memory/memory_platform.h"
#include "replay/replay_format.h"

namespace herd {

// A script file that cannot be opened.
class ScriptOpenError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

// Reads a session script (start, poll, until and timed keys) or, after a `replay` line, a
// replay (start, until and the passes: every poll of a game). Throws ScriptError.
MemoryPlatform::Settings parseScript(const std::string& text);

// The text of a script or replay file, for parseScript. A file larger than kMaxScriptBytes is
// refused without being read (one that is not a regular file, a pipe say, is read up to one byte
// past the limit). Throws ScriptOpenError ("cannot open script 'PATH'") or ScriptError ("larger
// than 16 MB").
std::string readScriptFile(const std::string& path);

}  // namespace herd
