/*
 * Plays a script or replay up to its own end or an earlier bound, and keeps both facts so that the
 * verdict can tell a run cut short from one that was over anyway.
 */
#include "runs/script_run.h"

#include <optional>
#include <utility>

namespace herd {

MemoryPlatform::Settings ScriptRun::bounded(MemoryPlatform::Settings settings,
                                            std::int64_t maxMicros) {
  if (maxMicros > 0 && maxMicros < settings.untilMicros) settings.untilMicros = maxMicros;
  return settings;
}

// `settings` is moved from in the last initializer, so platform_ must stay declared after
// untilMicros_ and bounded_, which read it first.
ScriptRun::ScriptRun(MemoryPlatform::Settings settings, std::int64_t maxMicros, std::string maxTime)
    : untilMicros_(settings.untilMicros),
      bounded_(maxMicros > 0 && maxMicros < settings.untilMicros),
      maxTime_(std::move(maxTime)),
      platform_(bounded(std::move(settings), maxMicros)) {}

RunResult ScriptRun::play(GameObserver* observer) {
  return playWholeRun(platform_, observer);
}

Verdict ScriptRun::verdict(const RunResult& run) const {
  // Stopped by the bound only if the run had more to play before its own end.
  const std::optional<std::int64_t> next = platform_.pollAfterMicros();
  // With an end of 60 s and a bound of 10 s, a next poll at 11 s counts as cut short, one at 61 s
  // does not.
  return checkVerdict(run.outcome, run.printed, run.tildeRead,
                      bounded_ && next && *next <= untilMicros_, maxTime_);
}

}  // namespace herd
