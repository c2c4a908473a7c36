#pragma once
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"
#include "runs/end_names.h"

namespace herd {

// The exit codes of the verdicts: a report or Esc gives 0.
inline constexpr int kEndedExitCode = 0;
inline constexpr int kErrorExitCode = 1;
inline constexpr int kUnfinishedExitCode = 3;
inline constexpr int kUndecidedExitCode = 4;

// How a whole run ended, and what a program returns for it: the one answer, as values. herd-sim
// prints its line() (with --check) and exits with its exitCode(), the page words its notices
// from its fields (pageFields), the board takes its line and its time from `seconds`, and the
// window fails only on an error.
struct Verdict {
  VerdictKind kind = VerdictKind::Unfinished;
  std::string seconds;  // the report's time as printed ("42.3"), for penned and tilde; else ""
  std::string message;  // an error's message; else ""
  std::string bound;    // the --max-time that left the run undecided, as given; else ""

  int exitCode() const;
  // "penned: 42.3 seconds", "tilde: .5 seconds", "esc", "error: MESSAGE", "unfinished",
  // "undecided: stopped at --max-time SECONDS"
  std::string line() const;

  // Every field by the name the page knows it by, for pageFields: a field added above and here
  // reaches the page as it is. A value is a string or an int.
  template <class Visit>
  void eachField(Visit&& visit) const {
    visit("kind", std::string(verdictKindName(kind)));
    visit("seconds", seconds);
    visit("message", message);
    visit("bound", bound);
    visit("exitCode", exitCode());
  }

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The verdict as the page takes it: one JSON object of all its fields (eachField), as in
// {"kind":"penned","seconds":"42.3","message":"","bound":"","exitCode":0}.
std::string pageFields(const Verdict& verdict);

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

// The verdict on the game's own way out, its report unread: a run stopped before its "z" is
// unfinished, at the report too. herd-sim exits by it without --check.
inline Verdict verdictOfEnd(const Outcome& outcome) {
  return checkVerdict(outcome, {}, false);
}

}  // namespace herd
