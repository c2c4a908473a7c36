#pragma once
#include "game/game_state.h"

namespace herd {

// Sets fleeDY and then fleeDX, pointing from (fleeProbeX, fleeProbeY) towards the dog: each an
// angle as a fraction of a right angle, so their magnitudes add up to 1. A dog exactly on the
// probe gives 0 and 0.
void fleeDirection(GameState& g);

}  // namespace herd
