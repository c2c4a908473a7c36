#pragma once
#include <cstdint>
#include <string>

#include "game/observer.h"
#include "platform/memory/memory_platform.h"
#include "runs/whole_run.h"

namespace herd {

// A script or replay played whole on the in-memory machine with virtual time, as herd-sim, the
// tests and the fuzzers play them, optionally bounded: a run stops at its `until`, or sooner at
// `maxMicros` of virtual time when that is given (above 0), and is then undecided if it had
// more to play.
class ScriptRun {
 public:
  // `maxTime` is the bound as the user gave it, for the verdict's line.
  explicit ScriptRun(MemoryPlatform::Settings settings, std::int64_t maxMicros = 0,
                     std::string maxTime = "");

  // The machine, for an observer that reads it (a trace) or for its screen after the run.
  MemoryPlatform& platform() { return platform_; }

  // Plays the run; once only.
  RunResult play(GameObserver* observer = nullptr);
  // The verdict on the run played, the bound taken into account.
  Verdict verdict(const RunResult& run) const;

 private:
  static MemoryPlatform::Settings bounded(MemoryPlatform::Settings settings,
                                          std::int64_t maxMicros);

  std::int64_t untilMicros_;  // the script's own end
  bool bounded_;
  std::string maxTime_;
  MemoryPlatform platform_;
};

}  // namespace herd
