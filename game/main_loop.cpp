/*
 * Drives the game from polled keys and a timed tick. Each pass polls once and runs a tick if one
 * is due; a key found is handled only afterwards, so steering first counts in a later tick.
 */
#include "game/main_loop.h"

#include "game/arithmetic.h"
#include "game/constants.h"
#include "game/report.h"
#include "game/tick.h"
#include "machine/keys.h"

namespace herd {

namespace {

bool tickDue(const GameState& g, Platform& p) {
  return static_cast<Wide>(p.clockSeconds()) >= static_cast<Wide>(g.lastTickTime) + TICK_INTERVAL;
}

}  // namespace

void handleKey(GameState& g, Platform& p) {
  const std::string& key = g.keyText;
  if (key == std::string(1, kEscKey)) p.endProgram(EndHow::Esc);
  if (upperCase(key) == "I") g.dog.vy = g.dog.vy + -STEER_STEP;
  if (upperCase(key) == "K") g.dog.vy = g.dog.vy + STEER_STEP;
  if (upperCase(key) == "J") g.dog.vx = g.dog.vx + -STEER_STEP;
  if (upperCase(key) == "L") g.dog.vx = g.dog.vx + STEER_STEP;
  if (key == " ") {
    g.dog.vx = 0;
    g.dog.vy = 0;
  }
  if (key == "~") endOfGame(g, p, EndHow::Tilde);
}

void mainLoop(GameState& g, Platform& p, GameObserver* observer) {
  for (;;) {
    g.keyText.clear();
    while (g.keyText.empty()) {
      g.keyText = p.pollKey();
      // Tested even when the poll found a key, so steady typing cannot hold ticks back.
      if (tickDue(g, p)) {
        runTick(g, p);
        if (observer) observer->ticked(g);
      }
    }
    if (observer) observer->keyRead(g, g.keyText);
    handleKey(g, p);
  }
}

}  // namespace herd
