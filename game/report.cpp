#include "game/report.h"

#include "game/arithmetic.h"
#include "game/constants.h"

namespace herd {

void endOfGame(GameState& g, Platform& p, EndHow how) {
  p.printText("DONE", true);
  p.printText("You took ", false);
  // The clock is read only now; the time is truncated, not rounded, to tenths.
  const Wide elapsed = static_cast<Wide>(p.clockSeconds()) - g.startTime;
  p.printNumber(static_cast<float>(floorValue(elapsed * TIME_SCALE) / TIME_SCALE));
  p.printText(" seconds.", true);
  p.printText("Press Z to continue.", true);

  g.keyText.clear();
  while (g.keyText != "z") g.keyText = p.pollKey();
  p.endProgram(how);
}

}  // namespace herd
