#pragma once
#include <cstdint>
#include <string>

#include "game/observer.h"
#include "platform/memory/memory_platform.h"
#include "runs/whole_run.h"

namespace herd {

// A bound on the virtual time a script or replay is played: it stops at its `until`, or sooner
// at `maxMicros` when that is given (above 0), and is then undecided if it had more to play.
// ScriptRun plays through it; the board too, on a platform that also counts the CPU time.
class RunBound {
 public:
  // `maxTime` is the bound as the user gave it, for the verdict's line.
  RunBound(std::int64_t untilMicros, std::int64_t maxMicros, std::string maxTime);

  // The settings to play: their `until` brought within the bound.
  MemoryPlatform::Settings applied(MemoryPlatform::Settings settings) const;
  // The verdict on a run played on `platform` with the settings applied, the bound taken into
  // account.
  Verdict verdict(const RunResult& run, const MemoryPlatform& platform) const;

 private:
  std::int64_t untilMicros_;  // the script's own end
  std::int64_t maxMicros_;
  bool bounded_;
  std::string maxTime_;
};

// A script or replay played whole on the in-memory machine with virtual time, as herd-sim, the
// tests and the fuzzers play them, optionally bounded (RunBound).
class ScriptRun {
 public:
  explicit ScriptRun(MemoryPlatform::Settings settings, std::int64_t maxMicros = 0,
                     std::string maxTime = "");

  // The machine, for an observer that reads it (a trace) or for its screen after the run.
  MemoryPlatform& platform() { return platform_; }

  // Plays the run; once only.
  RunResult play(GameObserver* observer = nullptr);
  // The verdict on the run played, the bound taken into account.
  Verdict verdict(const RunResult& run) const { return bound_.verdict(run, platform_); }

 private:
  RunBound bound_;
  MemoryPlatform platform_;
};

}  // namespace herd
