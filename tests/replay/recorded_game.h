#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "platform/replay_recorder.h"
#include "tools/herd_sim/trace.h"

namespace herd::test {

// The in-memory platform with a recorder on its keyboard, as the window and the page keep one:
// every poll goes into the replay with the game's clock at that poll.
class RecordingPlatform : public MemoryPlatform {
 public:
  explicit RecordingPlatform(Settings settings)
      : MemoryPlatform(settings), recorder_(settings.startMicros), start_(settings.startMicros) {}

  std::string pollKey() override {
    std::string key = MemoryPlatform::pollKey();
    recorder_.pass(start_ + elapsedMicros(), key);
    return key;
  }

  const ReplayRecorder& recorder() const { return recorder_; }

 private:
  ReplayRecorder recorder_;
  std::int64_t start_;
};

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

// A trace without its poll numbers: a replay keeps only the polls that matter to the game, so
// it counts fewer of them; every other field must be the same.
inline std::string withoutPolls(const std::string& trace) {
  std::string out;
  out.reserve(trace.size());
  const std::string key = ",\"poll\":";
  std::size_t at = 0;
  for (std::size_t hit; (hit = trace.find(key, at)) != std::string::npos;) {
    out.append(trace, at, hit - at);
    at = hit + key.size();
    while (at < trace.size() && trace[at] >= '0' && trace[at] <= '9') ++at;
  }
  out.append(trace, at, std::string::npos);
  return out;
}

}  // namespace herd::test
