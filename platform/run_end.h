#pragma once
#include <stdexcept>
#include <string>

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
// process itself is never ended from inside the game.
struct RunEnd {
  EndHow how;
  int exitCode;
  std::string message;
};

// A service used outside its limits, such as an image put partly off the screen.
class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";

}  // namespace herd
