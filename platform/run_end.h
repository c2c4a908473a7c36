#pragma once
#include <string>

#include "machine/service_error.h"

namespace herd {

// How a run came to its end.
enum class EndHow {
  Esc,     // Esc during play
  Tilde,   // "~", then "z" at the report
  Penned,  // all five sheep penned, then "z" at the report
  Until,   // a scripted run ran out of time
  Closed,  // the window was closed or the process was asked to stop
  Error,   // a service was used outside its limits
};

// Thrown by the routines that never return; caught once, at the top of the run, so that the
// process itself is never ended from inside the game. What a program returns for it is the
// verdict's to say (runs/verdict.h).
struct RunEnd {
  EndHow how;
  std::string message;  // a failing service's message, for EndHow::Error; else ""
};

}  // namespace herd
