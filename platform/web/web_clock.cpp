/*
 * Converts the page's monotonic milliseconds to microseconds of the day and back, both counted
 * from the fixed launch pair.
 */
#include "platform/web/web_clock.h"

#include <cmath>

#include "platform/clock_model.h"

namespace herd {

WebClock::WebClock(std::int64_t launchMicrosOfDay, double launchMillis)
    : launchMicrosOfDay_(launchMicrosOfDay), launchMillis_(launchMillis) {}

std::int64_t WebClock::microsAt(double millis) const {
  // A moment before launch (a clock that went back) counts as launch.
  const double since = std::fmax(millis - launchMillis_, 0.0);
  // Launched at 1000.0 ms, a moment of 1002.5 adds 2500 micros.
  return launchMicrosOfDay_ + static_cast<std::int64_t>(std::floor(since * 1000.0));
}

float WebClock::secondsAt(double millis) const {
  return clockReading(microsAt(millis));
}

double WebClock::nextStepAfter(double millis) const {
  const std::int64_t change = nextReadingChange(microsAt(millis));
  // The inverse of microsAt: a change 2500 micros past launch gives 1002.5 again.
  return launchMillis_ + static_cast<double>(change - launchMicrosOfDay_) / 1000.0;
}

}  // namespace herd
