#pragma once
#include <string>

#include "game/game_state.h"
#include "game/observer.h"
#include "platform/platform.h"

namespace herd {

// How a whole game ended: its way out, and a failing service's message.
struct Outcome {
  EndHow how;
  std::string message;  // the failing service's message, for EndHow::Error
};

// Plays one whole game on the platform: start-up, then the main loop until the program ends.
// Every way out arrives here as a value; nothing ends the process.
Outcome playGame(GameState& g, Platform& p, GameObserver* observer = nullptr);

}  // namespace herd
