#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "tests/recording_platform.h"
#include "tools/herd_sim/trace.h"

namespace herd::test {

// A whole game as herd-sim writes it down.
struct PlayedGame {
  Outcome outcome;
  std::string trace;
  std::vector<std::uint8_t> screen;
};

template <typename P>
PlayedGame playTraced(P& platform) {
  std::ostringstream trace;
  TraceWriter writer(trace, platform);
  GameState state;
  PlayedGame played{playGame(state, platform, &writer), "", {}};
  writer.ended(played.outcome, platform.screen().printedLines());
  played.trace = trace.str();
  const std::uint8_t* pixels = platform.screen().pixels();
  played.screen.assign(pixels, pixels + Screen::kWidth * Screen::kHeight);
  return played;
}

// Plays a script and gives the game with the replay recorded from it.
inline PlayedGame playAndRecord(const std::string& script, std::string& replay) {
  RecordingPlatform platform(parseScript(script));
  PlayedGame played = playTraced(platform);
  replay = platform.recorder().text({"2026-12-22 11:02:13 +0000", "a test", "1.0.0", ""});
  return played;
}

}  // namespace herd::test
