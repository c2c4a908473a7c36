#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "machine/launch_clock.h"

namespace herd {

// The pause, the same in the window and on the page. P (either case) and Pause (a controller's
// Start, the page's button) switch it; the page also holds it when it is no longer seen
// (Hidden) and lets it go when the player taps the paused field (Resume). While paused the
// clock stands still and no key reaches the game but Esc, which ends it at once; the pause's
// own letters never reach it.
enum class PauseRequest { None, Switch, Hold, Release };

// What a key, or a name from the page, asks of the pause.
PauseRequest pauseRequestOf(const std::string& keyOrName);

// Whether a key typed now reaches the game.
bool reachesGame(const std::string& key, bool paused);

// How long a front end may wait for input before the game is owed its next pass, in
// milliseconds: none while paused (only input ends that wait), 0 when a step came that no pass
// has seen yet (one between the last pass and a pause, say: it is played, not skipped).
std::optional<double> millisToNextPass(const LaunchClock& clock, std::int64_t now);

// Whether a key pauses or resumes a replay being watched: Space and P (either case).
bool pausesReplay(const std::string& key);

}  // namespace herd
