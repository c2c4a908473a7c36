/*
 * Turns the platform's moments into game time by taking off the time spent paused. The game reads
 * only latched_, which advanceTo moves; latest_ keeps time from running backwards, and the two
 * forecasts tell the platform when the reading will change.
 */
#include "machine/launch_clock.h"

#include <algorithm>
#include <ctime>

#include "machine/clock_model.h"

namespace herd {

LaunchClock::LaunchClock(std::int64_t launchMicrosOfDay) : launchMicrosOfDay_(launchMicrosOfDay) {}

std::int64_t LaunchClock::seen(std::int64_t now) const {
  return std::max(now, latest_);
}

std::int64_t LaunchClock::gameMicrosAt(std::int64_t now) const {
  // Paused at 100 and resumed at 400, the clock has a pausedTotal_ of 300, so moment 500 is game
  // time 200.
  const std::int64_t at = paused_ ? pausedAt_ : seen(now);
  return at - pausedTotal_;
}

void LaunchClock::advanceTo(std::int64_t now) {
  latched_ = std::max(latched_, gameMicrosAt(now));
  latest_ = seen(now);
}

float LaunchClock::reading() const {
  return clockReading(microsOfDay());
}

std::optional<std::int64_t> LaunchClock::nextStepAfter(std::int64_t now) const {
  if (paused_) return std::nullopt;
  const std::int64_t game = gameMicrosAt(now);
  const std::int64_t change = nextReadingChange(launchMicrosOfDay_ + game);
  // The change is a time of day; less launch and game time it is the wait from now.
  return seen(now) + (change - launchMicrosOfDay_ - game);
}

std::optional<std::int64_t> LaunchClock::nextPassAt(std::int64_t now) const {
  if (paused_) return std::nullopt;
  // Searches from the last reading given, not from now. With a step at game time 900, now at 1000
  // and 50 spent paused, the result is 950, already past.
  const std::int64_t change = nextReadingChange(launchMicrosOfDay_ + latched_);
  return seen(now) + (change - launchMicrosOfDay_ - gameMicrosAt(now));
}

void LaunchClock::pause(std::int64_t now) {
  // A second pause must not move pausedAt_, or the time already held would count as played.
  if (paused_) return;
  pausedAt_ = seen(now);
  latest_ = pausedAt_;
  paused_ = true;
}

void LaunchClock::resume(std::int64_t now) {
  if (!paused_) return;
  latest_ = seen(now);
  pausedTotal_ += latest_ - pausedAt_;
  paused_ = false;
}

std::int64_t localMicrosOfDay(std::chrono::system_clock::time_point when) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const std::time_t whole = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&whole, &local);
  const std::int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Measured from the same whole second that was split into hours, minutes and seconds, so the two
  // parts add up to the given moment.
  const auto fraction =
      duration_cast<microseconds>(when - std::chrono::system_clock::from_time_t(whole)).count();
  return seconds * 1000000 + fraction;
}

}  // namespace herd
