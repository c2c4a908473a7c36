#include "runs/whole_run.h"

#include <memory>

namespace herd {

RunResult playWholeRun(Platform& platform, GameObserver* observer) {
  // The state is large for a browser's stack.
  auto state = std::make_unique<GameState>();
  TildeWatch watch(observer);
  RunResult run;
  run.outcome = playGame(*state, platform, &watch);
  run.printed = platform.screen().printedLines();
  run.tildeRead = watch.tildeRead();
  run.reported = reportedTime(run.printed);
  return run;
}

}  // namespace herd
