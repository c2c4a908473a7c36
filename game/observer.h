#pragma once
#include <string>

#include "game/game_state.h"

namespace herd {

// Watches a game from outside, as a scripted runner or a test does. The game never depends on
// what an observer does.
class GameObserver {
 public:
  virtual ~GameObserver() = default;
  // Start-up is done; the main loop is about to begin.
  virtual void started(const GameState&) {}
  // A tick ran and returned to the main loop.
  virtual void ticked(const GameState&) {}
  // The main loop read a key, after that pass's tick if it had one.
  virtual void keyRead(const GameState&, const std::string&) {}
};

}  // namespace herd
