#include "platform/web/web_clock.h"

#include <cmath>

#include "platform/clock_model.h"

namespace herd {

WebClock::WebClock(std::int64_t launchMicrosOfDay, double launchMillis)
    : launchMicrosOfDay_(launchMicrosOfDay), launchMillis_(launchMillis) {}

std::int64_t WebClock::microsAt(double millis) const {
  // A moment before launch (a clock that went back) counts as launch.
  const double since = std::fmax(millis - launchMillis_, 0.0);
  return launchMicrosOfDay_ + static_cast<std::int64_t>(std::floor(since * 1000.0));
}

float WebClock::secondsAt(double millis) const {
  return clockReading(microsAt(millis));
}

double WebClock::nextStepAfter(double millis) const {
  // The reading is a step function of time; a step is shorter than 60 ms, so the next change
  // lies within that and a binary search over the model finds it to the microsecond.
  const std::int64_t now = microsAt(millis);
  const float reading = clockReading(now);
  std::int64_t lo = now;
  std::int64_t hi = now + 60000;
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (clockReading(mid) == reading) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return launchMillis_ + static_cast<double>(hi - launchMicrosOfDay_) / 1000.0;
}

}  // namespace herd
