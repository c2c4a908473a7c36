/*
 * Plays a run up to its own end or an earlier bound, then judges whether the bound cut it short.
 */
#include "runs/script_run.h"

#include <optional>
#include <utility>

namespace herd {

// A bound equal to the script's own end cuts nothing off, so it does not count: 60 seconds against
// an `until` of 60 leaves bounded_ false.
RunBound::RunBound(std::int64_t untilMicros, std::int64_t maxMicros, std::string maxTime)
    : untilMicros_(untilMicros),
      maxMicros_(maxMicros),
      bounded_(maxMicros > 0 && maxMicros < untilMicros),
      maxTime_(std::move(maxTime)) {}

MemoryPlatform::Settings RunBound::applied(MemoryPlatform::Settings settings) const {
  if (bounded_) settings.untilMicros = maxMicros_;
  return settings;
}

Verdict RunBound::verdict(const RunResult& run, const MemoryPlatform& platform) const {
  // Stopped by the bound only if the run had more to play before its own end.
  const std::optional<std::int64_t> next = platform.pollAfterMicros();
  return checkVerdict(run.outcome, run.printed, run.tildeRead,
                      bounded_ && next && *next <= untilMicros_, maxTime_);
}

// bound_ is declared before platform_, so it reads untilMicros before settings is moved from, and
// is ready when applied() is called.
ScriptRun::ScriptRun(MemoryPlatform::Settings settings, std::int64_t maxMicros, std::string maxTime)
    : bound_(settings.untilMicros, maxMicros, std::move(maxTime)),
      platform_(bound_.applied(std::move(settings))) {}

RunResult ScriptRun::play(GameObserver* observer) {
  return playWholeRun(platform_, observer);
}

}  // namespace herd
