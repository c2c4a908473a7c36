#pragma once
#include <cstdint>
#include <string>

namespace herd::board {

// What a verification may spend on one run.
struct VerifyLimits {
  std::int64_t maxVirtualMicros = 3600LL * 1000000;  // an hour of play from launch
  std::int64_t cpuMicros = 2 * 1000000;              // the thread's CPU time for the whole run
};

// The server's verdict on a run, from playing it again: never from what the replay says of
// itself.
struct RunVerdict {
  bool penned = false;
  std::string line;              // herd-sim --check's line, or what is wrong with the run
  std::int64_t tenths = 0;       // the reported time in tenths of a second, when penned
  std::int64_t startMicros = 0;  // the launch time of day it was played from
};

// Reads and plays a script or replay as `herd-sim --check` does, within the limits. A run whose
// "# reported:" comment gives another time than the one it proves is not penned: its header was
// edited.
RunVerdict verifyRun(const std::string& text, const VerifyLimits& limits);

// "42.3" as 423; -1 for anything but digits with at most one decimal.
std::int64_t tenthsOf(const std::string& time);

}  // namespace herd::board
