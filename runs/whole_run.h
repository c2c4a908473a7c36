#pragma once
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"
#include "platform/platform.h"
#include "runs/verdict.h"

namespace herd {

// A whole run: one game from launch to its end on any platform, and what it ended with.
struct RunResult {
  Outcome outcome;
  std::vector<std::string> printed;  // the lines the screen printed, the report's among them
  bool tildeRead = false;            // the game was ended by "~"
  std::string reported;              // the report's time as printed ("42.3"), or empty

  // The verdict, for a run that no bound on the time played stopped.
  Verdict verdict() const { return checkVerdict(outcome, printed, tildeRead); }
};

// Plays one game from a fresh state to its end; the observer, if any, sees every event.
RunResult playWholeRun(Platform& platform, GameObserver* observer = nullptr);

}  // namespace herd
