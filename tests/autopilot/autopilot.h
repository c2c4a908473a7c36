#pragma once
#include <cstdint>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/observer.h"
#include "platform/input_in_front.h"
#include "platform/memory/memory_platform.h"

namespace herd {

// A player at the keyboard of an in-memory game: after every tick it looks at the field and types
// steering keys, herding the sheep one by one into the pen, and "z" once the report is up. Every
// key it types is written down, so the same game can be replayed as a herd-sim script.
class Autopilot : public MemoryPlatform, public GameObserver {
 public:
  struct Settings {
    std::int64_t startMicros = 40000LL * 1000000;
    std::int64_t pollMicros = 1000;
    std::int64_t untilMicros = 600LL * 1000000;
  };

  explicit Autopilot(Settings settings);

  // Plays the whole game; `watcher` (a trace, say) sees it too.
  Outcome play(GameObserver* watcher = nullptr);

  const GameState& state() const { return game_; }
  std::int64_t ticks() const { return ticks_; }
  // The game as a herd-sim script: start, poll, until and every key typed.
  const std::string& script() const { return script_; }

  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void keyRead(const GameState& g, const std::string& key) override;

 private:
  // The keyboard as the autopilot types on it: the report's "z" goes in at its first poll.
  class Keyboard : public InputInFront {
   public:
    Keyboard(Input& input, Autopilot& pilot) : InputInFront(input), pilot_(pilot) {}
    std::string pollKey() override;

   private:
    Autopilot& pilot_;
  };

  void steer(const GameState& g);
  void type(const std::string& key);

  GameState game_;
  GameObserver* watcher_ = nullptr;
  std::string script_;
  std::int64_t ticks_ = 0;
  int target_ = -1;  // the sheep being herded, or -1
  bool pushing_ = false;
  double nextX_ = 0, nextY_ = 0;    // where the dog headed last
  double stuckX_ = 0, stuckY_ = 0;  // where the driven sheep stood since stuckSince_
  std::int64_t stuckSince_ = 0;
  double shunX_ = 0, shunY_ = 0;  // a way to drive it that got stuck, until shunUntil_
  std::int64_t shunUntil_ = 0;
  bool reportAnswered_ = false;
  Keyboard keyboard_{input(), *this};
};

// Seconds as a script writes them: whole seconds, a point and six digits.
std::string scriptSeconds(std::int64_t micros);

}  // namespace herd
