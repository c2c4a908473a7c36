#pragma once
#include "game/game_state.h"
#include "game/observer.h"
#include "platform/platform.h"

namespace herd {

// Polls the keyboard without waiting, runs a tick whenever one is due, then acts on the key.
// Never returns: it is left through endProgram or endOfGame.
[[noreturn]] void mainLoop(GameState& g, Platform& p, GameObserver* observer = nullptr);

// Acts on one key: Esc, the steering letters in either case, Space and "~".
void handleKey(GameState& g, Platform& p);

}  // namespace herd
