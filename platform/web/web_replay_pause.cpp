// Which keys pause a replay watched on the page (web/replay.js hands over the key's character
// code), the window's own rule.
#include <emscripten.h>

#include <string>

#include "frontend/pause_rule.h"

extern "C" EMSCRIPTEN_KEEPALIVE int herd_pauses_replay(int code) {
  return code > 0 && code < 128 && herd::pausesReplay(std::string(1, static_cast<char>(code)));
}
