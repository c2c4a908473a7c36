// The most a replay may hold on the page, the reader's own bound: web/replay.js asks the game's
// module for it before it reads a replay file or unpacks a link's replay, and names it in its
// notices.
#include <emscripten.h>

#include "replay/replay_format.h"

// The largest replay, in bytes.
extern "C" EMSCRIPTEN_KEEPALIVE double herd_max_replay_bytes() {
  return static_cast<double>(herd::kMaxScriptBytes);
}
