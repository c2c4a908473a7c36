/*
 * Ties the local time of day at launch to a steady moment and gets later times by adding the
 * steady time passed. microsAt() serves the other two: seconds() turns its result into a reading,
 * and nextStepAfter() goes from a time of day back to a steady moment. The system clock is read
 * only for a launch that is now.
 */
#include "platform/sdl/sdl_clock.h"

#include <ctime>

#include "platform/clock_model.h"

namespace herd {

using std::chrono::duration_cast;
using std::chrono::microseconds;

std::int64_t localMicrosOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&whole, &local);
  // The tm holds whole seconds only: 11:06:40 gives 40000, and the microseconds come from the
  // fraction below.
  const std::int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const auto fraction =
      duration_cast<microseconds>(when - std::chrono::system_clock::from_time_t(whole)).count();
  return seconds * 1000000 + fraction;
}

LaunchClock::LaunchClock()
    : LaunchClock(localMicrosOfDay(std::chrono::system_clock::now()), Steady::now()) {}

LaunchClock::LaunchClock(std::int64_t launchMicrosOfDay, Steady::time_point launchSteady)
    : launchMicrosOfDay_(launchMicrosOfDay), launchSteady_(launchSteady) {}

std::int64_t LaunchClock::microsAt(Steady::time_point when) const {
  return launchMicrosOfDay_ + duration_cast<microseconds>(when - launchSteady_).count();
}

float LaunchClock::seconds() const {
  return clockReading(microsAt(Steady::now()));
}

LaunchClock::Steady::time_point LaunchClock::nextStepAfter(Steady::time_point when) const {
  return launchSteady_ + microseconds(nextReadingChange(microsAt(when)) - launchMicrosOfDay_);
}

}  // namespace herd
