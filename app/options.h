#pragma once
#include <stdexcept>
#include <string>

namespace herd {

// What herd was asked to do on its command line.
struct Options {
  enum class Mode { Play, Replay, Help, Version };
  Mode mode = Mode::Play;
  std::string record;     // --record FILE: where the game's replay goes, or empty
  std::string replay;     // --replay FILE
  double speed = 1;       // --speed N, with --replay only
  bool daily = false;     // --daily [DATE]: the daily challenge, from that day's launch time
  std::string dailyDate;  // its DATE (YYYY-MM-DD, checked), or empty for today's in UTC
};

// A command line herd cannot take; what() says why, in one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The speeds a replay can be watched at.
inline constexpr double kMinSpeed = 1, kMaxSpeed = 16;

// Reads the arguments after the program's name. Throws UsageError.
Options parseOptions(int argc, const char* const* argv);

// herd's usage, for --help.
extern const char* const kUsage;

}  // namespace herd
