/*
 * Runs a game and turns the exceptions that end it into an Outcome.
 */
#include "game/game.h"

#include "game/main_loop.h"
#include "game/start_up.h"

namespace herd {

Outcome playGame(GameState& g, Platform& p, GameObserver* observer) {
  try {
    startUp(g, p);
    if (observer) observer->started(g);
    // Must leave by throwing: nothing is returned after it.
    mainLoop(g, p, observer);
  } catch (const RunEnd& end) {
    return {end.how, end.message};
  } catch (const ServiceError& error) {
    return {EndHow::Error, error.what()};
  }
}

}  // namespace herd
