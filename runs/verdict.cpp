#include "runs/verdict.h"

namespace herd {

void TildeWatch::started(const GameState& g) {
  if (next_) next_->started(g);
}

void TildeWatch::ticked(const GameState& g) {
  if (next_) next_->ticked(g);
}

void TildeWatch::keyRead(const GameState& g, const std::string& key) {
  // The main loop acts on "~" at once and ends the game with it.
  if (key == "~") tildeRead_ = true;
  if (next_) next_->keyRead(g, key);
}

std::string reportedTime(const std::vector<std::string>& printed) {
  const std::string prefix = "You took ", suffix = " seconds.";
  for (const std::string& line : printed) {
    if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::string time = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    const auto first = time.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    return time.substr(first, time.find_last_not_of(' ') - first + 1);
  }
  return "";
}

Verdict checkVerdict(const Outcome& outcome, const std::vector<std::string>& printed,
                     bool tildeRead, bool bounded, const std::string& bound) {
  const std::string time = reportedTime(printed);
  const auto reported = [&](bool tilde) {
    return Verdict{std::string(tilde ? "tilde: " : "penned: ") + time + " seconds", 0};
  };
  switch (outcome.how) {
    case EndHow::Esc:
      return {"esc", 0};
    case EndHow::Tilde:
      return reported(true);
    case EndHow::Penned:
      return reported(false);
    case EndHow::Error:
      return {"error: " + outcome.message, kErrorExitCode};
    case EndHow::Until:
    case EndHow::Closed:
      break;
  }
  if (!time.empty()) return reported(tildeRead);
  if (bounded && outcome.how == EndHow::Until)
    return {"undecided: stopped at --max-time " + bound, kUndecidedExitCode};
  return {"unfinished", kUnfinishedExitCode};
}

}  // namespace herd
