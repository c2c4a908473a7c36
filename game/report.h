#pragma once
#include "game/game_state.h"
#include "platform/platform.h"

namespace herd {

// Prints "DONE", the time taken in tenths of a second and the prompt over the field, waits for
// the lower-case "z" and ends the program. Never returns.
[[noreturn]] void endOfGame(GameState& g, Platform& p, EndHow how);

}  // namespace herd
