#pragma once
#include <cstdint>

namespace herd {

// The browser's time of day: the local time at launch plus the page's monotonic clock since
// then (milliseconds, as performance.now counts them), read through the shared clock model.
// Setting the system time during a game changes nothing and midnight does not wrap.
class WebClock {
 public:
  WebClock(std::int64_t launchMicrosOfDay, double launchMillis);

  // Microseconds since the local midnight before launch, at the given monotonic moment.
  std::int64_t microsAt(double millis) const;
  // The clock reading the game sees at that moment.
  float secondsAt(double millis) const;
  // The first monotonic moment after `millis` at which the reading changes.
  double nextStepAfter(double millis) const;

 private:
  std::int64_t launchMicrosOfDay_;
  double launchMillis_;
};

}  // namespace herd
