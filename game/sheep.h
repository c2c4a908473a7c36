#pragma once
#include "game/game_state.h"
#include "platform/platform.h"

namespace herd {

// One tick of one sheep: flee a dog nearer than 30, stay put while it is within 50, else rest
// and walk by turns; then held in the field and out of the wall bands, and redrawn if moved.
void updateSheep(GameState& g, Platform& p, Sheep& s);

}  // namespace herd
