#pragma once
#include <string>

#include "runs/whole_run.h"

namespace herd {

// A game's verdict as the page takes it, in values of its own: the kind ("penned", "tilde",
// "esc", "unfinished", "error"), the time its report gave ("" without one) and an error's
// message. The page words its notices from these, never from the report's text.
struct PageVerdict {
  std::string kind;
  std::string seconds;
  std::string message;
};

inline PageVerdict pageVerdict(const RunResult& run) {
  const std::string line = run.verdict().line;
  PageVerdict out{line.substr(0, line.find(':')), "", ""};
  if (out.kind == "penned" || out.kind == "tilde") out.seconds = run.reported;
  if (out.kind == "error") out.message = run.outcome.message;
  return out;
}

}  // namespace herd
