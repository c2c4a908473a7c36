#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/start_up.h"
#include "platform/memory/memory_platform.h"

namespace herd::test {

inline constexpr std::int64_t kSecond = 1000000;

inline MemoryPlatform::Settings settingsAt(double startSeconds, std::vector<TimedKey> keys = {}) {
  MemoryPlatform::Settings s;
  s.startMicros = static_cast<std::int64_t>(startSeconds * kSecond);
  s.keys = std::move(keys);
  return s;
}

// A game after start-up, on an in-memory platform whose clock stands still until polled.
struct StartedGame {
  explicit StartedGame(double startSeconds = 43200) : platform(settingsAt(startSeconds)) {
    startUp(g, platform);
  }
  MemoryPlatform platform;
  GameState g;
};

// Counts the pixels of one colour in a rectangle of the screen.
inline int countColor(const Screen& s, int color, int x0 = 0, int y0 = 0, int x1 = 639,
                      int y1 = 479) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += s.pixel(x, y) == color;
  return n;
}

// The 6 x 6 square of the screen with its corner at (x, y), as rows of digits ('.' for 0).
inline std::vector<std::string> square(const Screen& s, int x, int y) {
  std::vector<std::string> rows;
  for (int r = 0; r < 6; ++r) {
    std::string row;
    for (int c = 0; c < 6; ++c) {
      const int v = s.pixel(x + c, y + r);
      row += v == 0 ? '.' : static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace herd::test
