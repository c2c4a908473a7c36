#pragma once
#include <cstdint>
#include <string>

#include "tests/autopilot/autopilot.h"

namespace herd::board {

// A script that pens the sheep, from the autopilot's game at the launch time (seconds).
inline std::string pennedRun(double startSeconds) {
  Autopilot::Settings settings;
  settings.startMicros = static_cast<std::int64_t>(startSeconds * 1e6);
  Autopilot pilot(settings);
  pilot.play();
  return pilot.script();
}

}  // namespace herd::board
