#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "game/observer.h"
#include "machine/image.h"
#include "machine/screen.h"

namespace herd::stress {

struct CheckOptions {
  // Every this many ticks the whole screen is scanned; in between only what the tick changed
  // and the walls.
  std::int64_t fullScreenEvery = 256;
  // Violations kept word for word; the rest are only counted.
  std::size_t keepViolations = 16;
};

// Watches a game on an in-memory screen and checks after every tick that returns what must
// hold in any play: the dog and the sheep in the field and out of the wall bands, finite
// values, each image where its object is, the dog on half pixels, no sheep through a wall, only
// the game's four colours on the screen, and the walls intact but for the first tick's erase.
// finished() adds the run's outcome: no service may ever have failed. The checker keeps the
// screen's change list on and takes the changes after every tick.
class InvariantChecker : public GameObserver {
 public:
  explicit InvariantChecker(Screen& screen, CheckOptions options = {});

  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void finished(const Outcome& outcome);

  bool ok() const { return violationCount_ == 0; }
  std::int64_t violationCount() const { return violationCount_; }
  const std::vector<std::string>& violations() const { return violations_; }
  std::int64_t ticks() const { return ticks_; }
  // The kept violations, one a line, and how many more there were.
  std::string summary() const;

 private:
  void fail(const std::string& what);
  void checkDog(const Dog& d);
  void checkSheep(int number, const Sheep& s, const Sheep& before, bool firstTick);
  void checkColors(Rect r);
  void checkWalls();
  void remember(const GameState& g);

  Screen& screen_;
  CheckOptions options_;
  std::int64_t ticks_ = 0;
  std::int64_t violationCount_ = 0;
  std::vector<std::string> violations_;
  // The pen's pixels that must stay grey: all of them at start-up, after the first tick all
  // but those under that tick's erases.
  std::vector<Point> guardedWall_;
  Dog dogBefore_;
  std::array<Sheep, 5> sheepBefore_{};
};

}  // namespace herd::stress
