#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "runs/verdict.h"

namespace herd::board {

// What a verification may spend on one run.
struct VerifyLimits {
  std::int64_t maxVirtualMicros = 3600LL * 1000000;  // an hour of play from launch
  std::int64_t cpuMicros = 2 * 1000000;              // the thread's CPU time for the whole run
};

// What a run must be to count, beyond being penned.
struct RunRule {
  std::optional<std::int64_t> startMicros;  // the launch time of day it must be played from
};

// The server's answer on a run, from playing it again, never from what the replay says of
// itself: the run's verdict, as herd-sim --check --max-time gives it, or a refusal without one.
struct RunVerdict {
  std::optional<Verdict> verdict;  // the run played, when it was and its header agrees
  std::string refusal;             // else what is wrong with the run
  bool wrongStart = false;         // refused: not played from the start the rule asks for
  std::int64_t tenths = 0;         // the reported time in tenths of a second, when penned
  std::int64_t startMicros = 0;    // the launch time of day it was played from
  std::string game;                // the game's fingerprint (game_print.h), when penned

  bool penned() const { return verdict && verdict->kind == VerdictKind::Penned; }
  // The verdict's line, or the refusal.
  std::string line() const { return verdict ? verdict->line() : refusal; }
};

// Reads and plays a script or replay as `herd-sim --check --max-time` does, within the limits,
// and takes its verdict's line. A run whose header claims another time than the one it proves
// is not penned: its header was edited. A run played from another start than the rule's is not
// played at all.
RunVerdict verifyRun(const std::string& text, const VerifyLimits& limits, const RunRule& rule = {});

// "42.3" as 423; -1 for anything but digits with at most one decimal.
std::int64_t tenthsOf(const std::string& time);

}  // namespace herd::board
