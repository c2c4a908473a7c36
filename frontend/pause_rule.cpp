/*
 * Sorts keys and page names into pause requests, and turns the clock's next pass into a wait.
 */
#include "frontend/pause_rule.h"

#include "machine/keys.h"

namespace herd {

PauseRequest pauseRequestOf(const std::string& keyOrName) {
  if (keyOrName == "P" || keyOrName == "p" || keyOrName == "Pause") return PauseRequest::Switch;
  if (keyOrName == "Hidden") return PauseRequest::Hold;
  if (keyOrName == "Resume") return PauseRequest::Release;
  return PauseRequest::None;
}

bool reachesGame(const std::string& key, bool paused) {
  // Dropped even while the game runs, so this test comes before the paused one.
  if (pauseRequestOf(key) != PauseRequest::None) return false;
  return !paused || key == std::string(1, kEscKey);
}

std::optional<double> millisToNextPass(const LaunchClock& clock, std::int64_t now) {
  const std::optional<std::int64_t> pass = clock.nextPassAt(now);
  if (!pass) return std::nullopt;
  // A pass already due gives 0, not a negative wait; one 2500 microseconds ahead gives 2.5.
  return *pass > now ? static_cast<double>(*pass - now) / 1000.0 : 0.0;
}

bool pausesReplay(const std::string& key) {
  return key == " " || key == "p" || key == "P";
}

}  // namespace herd
