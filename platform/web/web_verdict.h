#pragma once
#include <string>
#include <vector>

#include "game/game.h"
#include "tools/herd_sim/check.h"

namespace herd {

// A game's verdict as the page takes it, in values of its own: the kind ("penned", "tilde",
// "esc", "unfinished", "error"), the time its report gave ("" without one) and an error's
// message. The page words its notices from these, never from the report's text.
struct PageVerdict {
  std::string kind;
  std::string seconds;
  std::string message;
};

inline PageVerdict pageVerdict(const Outcome& outcome, const std::vector<std::string>& printed,
                               bool tildeRead) {
  const Verdict verdict = checkVerdict(outcome, printed, tildeRead);
  PageVerdict out{verdict.line.substr(0, verdict.line.find(':')), "", ""};
  if (out.kind == "penned" || out.kind == "tilde") out.seconds = reportedTime(printed);
  if (out.kind == "error") out.message = outcome.message;
  return out;
}

}  // namespace herd
