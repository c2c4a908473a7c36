#pragma once
#include "game/game_state.h"
#include "platform/platform.h"

namespace herd {

// Seeds the generator, takes the start time, builds the four images, places the dog (undrawn)
// and the five sheep (drawn), draws the two still pictures and then the pen.
void startUp(GameState& g, Platform& p);

}  // namespace herd
