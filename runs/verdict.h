#pragma once
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"

namespace herd {

// How a whole run ended, as herd-sim --check prints it, the page shows it and the board takes
// it: one line and the exit code that goes with it.
struct Verdict {
  std::string line;  // "penned: 42.3 seconds", "tilde: .5 seconds", "esc", "error: ...",
                     // "unfinished", "undecided: stopped at --max-time SECONDS"
  int exitCode;
};

// The exit codes of the verdicts: a report or Esc gives 0.
inline constexpr int kErrorExitCode = 1;
inline constexpr int kUnfinishedExitCode = 3;
inline constexpr int kUndecidedExitCode = 4;

// Notices whether the game was ended by "~", for a report whose run stopped before its "z".
class TildeWatch : public GameObserver {
 public:
  explicit TildeWatch(GameObserver* next) : next_(next) {}
  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void keyRead(const GameState& g, const std::string& key) override;
  bool tildeRead() const { return tildeRead_; }

 private:
  GameObserver* next_;
  bool tildeRead_ = false;
};

// The time the report printed ("You took  42.3  seconds." gives "42.3"), or empty if the lines
// hold no report.
std::string reportedTime(const std::vector<std::string>& printed);

// The verdict on a run: a report counts as the end even when the run stopped at it (a player may
// close the window there); a run stopped in play is unfinished, or undecided when a bound on
// the time played stopped it before its script or replay ran out (`bounded`, with the bound
// as given).
Verdict checkVerdict(const Outcome& outcome, const std::vector<std::string>& printed,
                     bool tildeRead, bool bounded = false, const std::string& bound = "");

}  // namespace herd
