#pragma once
#include <chrono>
#include <cstdint>

namespace herd {

// The window platform's time of day: the local time at launch plus a steady clock since then,
// so that setting the system time during a game changes nothing and midnight does not wrap.
class LaunchClock {
 public:
  using Steady = std::chrono::steady_clock;

  // Launch is now.
  LaunchClock();
  LaunchClock(std::int64_t launchMicrosOfDay, Steady::time_point launchSteady);

  // Microseconds since the local midnight before launch, at the given moment.
  std::int64_t microsAt(Steady::time_point when) const;
  // The clock reading the game sees now.
  float seconds() const;
  // The first moment after `when` at which the reading changes.
  Steady::time_point nextStepAfter(Steady::time_point when) const;

 private:
  std::int64_t launchMicrosOfDay_;
  Steady::time_point launchSteady_;
};

// Microseconds since local midnight at the given moment of the system clock.
std::int64_t localMicrosOfDay(std::chrono::system_clock::time_point when);

}  // namespace herd
