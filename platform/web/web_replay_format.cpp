// What the page asks of the replay format, so that it reads no replay itself: the most a replay
// may hold (web/replay.js asks before it reads a replay file or unpacks a link's replay, and
// names it in its notices) and a replay's start, to place it on a board.
#include <emscripten.h>

#include <optional>
#include <string_view>

#include "replay/replay_format.h"

extern "C" {

// The largest replay, in bytes: the reader's own bound.
EMSCRIPTEN_KEEPALIVE double herd_max_replay_bytes() {
  return static_cast<double>(herd::kMaxScriptBytes);
}

// The launch time of day the replay of `size` bytes at `text` starts from, in microseconds, as
// its reader takes it (startOf); -1 when it has no legal `start`.
EMSCRIPTEN_KEEPALIVE double herd_replay_start_micros(const char* text, int size) {
  if (text == nullptr || size < 0) return -1;
  const std::optional<std::int64_t> start =
      herd::startOf(std::string_view(text, static_cast<std::size_t>(size)));
  return start ? static_cast<double>(*start) : -1;
}
}
