#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace herd {

// The time of day of a platform with a real clock: the local time of day at launch plus the
// platform's own monotonic clock since then, which it hands in as microseconds since launch
// ("now"). Setting the system time during a game changes nothing, and midnight does not wrap.
//
// The reading the game sees moves only when the platform advances the clock, which it does
// once for each keyboard poll; every reading between two polls is the same. Until the first
// advance the readings are those of launch. While the clock is paused, time does not count.
class LaunchClock {
 public:
  explicit LaunchClock(std::int64_t launchMicrosOfDay);

  std::int64_t launchMicrosOfDay() const { return launchMicrosOfDay_; }

  // The game's time at the platform's moment `now`: microseconds since launch, less the time
  // spent paused. A moment before launch, or before one seen already, counts as that one.
  std::int64_t gameMicrosAt(std::int64_t now) const;

  // The readings from here on are those of the moment `now`.
  void advanceTo(std::int64_t now);
  // The reading the game sees.
  float reading() const;
  // The moment of that reading: launch time of day plus game time, past 86400 s after midnight.
  std::int64_t microsOfDay() const { return launchMicrosOfDay_ + latched_; }

  // The first moment after `now` at which the reading would change; none while paused.
  std::optional<std::int64_t> nextStepAfter(std::int64_t now) const;
  // The moment the game is owed its next pass: the first at which the reading would differ
  // from the one it was last given. That is at or before `now` when the clock stepped and no
  // pass has seen it yet, as when a pause came between a step and its pass: the step is
  // played, not skipped. None while paused.
  std::optional<std::int64_t> nextPassAt(std::int64_t now) const;

  // Holding the clock still, and letting it go on from where it stood.
  void pause(std::int64_t now);
  void resume(std::int64_t now);
  bool paused() const { return paused_; }

 private:
  std::int64_t seen(std::int64_t now) const;

  std::int64_t launchMicrosOfDay_;
  std::int64_t latched_ = 0;      // game time of the readings
  std::int64_t latest_ = 0;       // the latest moment seen
  std::int64_t pausedTotal_ = 0;  // time held still, before the present pause
  std::int64_t pausedAt_ = 0;     // where the present pause began
  bool paused_ = false;
};

// Microseconds since local midnight at the given moment of the system clock.
std::int64_t localMicrosOfDay(std::chrono::system_clock::time_point when);

}  // namespace herd
