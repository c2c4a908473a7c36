#pragma once
#include "game/game_state.h"
#include "platform/platform.h"

namespace herd {

// The number of sheep strictly inside the pen.
float countPenned(const GameState& g);

// One step of the game: the pen count (all five in ends the game and never returns), the time
// of the tick, the dog, then the sheep in the order 1, 5, 4, 2, 3.
void runTick(GameState& g, Platform& p);

// Moves the dog by its speeds, holds it in the field and out of the wall bands, redraws it.
void updateDog(GameState& g, Platform& p);

}  // namespace herd
