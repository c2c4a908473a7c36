// The browser platform's part that needs no browser: its clock.
#include <gtest/gtest.h>

#include "platform/clock_model.h"
#include "platform/web/web_clock.h"

namespace herd {
namespace {

constexpr std::int64_t kSecond = 1000000;

TEST(WebClock, LaunchTimeOfDayPlusTheMonotonicClock) {
  const WebClock clock(43200 * kSecond, 5000.0);
  EXPECT_EQ(clock.microsAt(5000.0), 43200 * kSecond);
  // The monotonic clock is in milliseconds and the result in microseconds: 1500.25 ms after launch
  // adds 1500250.
  EXPECT_EQ(clock.microsAt(6500.25), 43201 * kSecond + 500250);
  EXPECT_EQ(clock.secondsAt(5000.0), clockReading(43200 * kSecond));
  // A monotonic reading before launch counts as launch.
  EXPECT_EQ(clock.microsAt(4000.0), 43200 * kSecond);
}

TEST(WebClock, KeepsCountingPastMidnight) {
  const WebClock clock(86399 * kSecond, 0.0);
  // Two seconds after 86399 the reading must be near 86401, not wrapped back to 1.
  EXPECT_GT(clock.secondsAt(2000.0), 86400.0f);
  EXPECT_GT(clock.secondsAt(2000.0), clock.secondsAt(1000.0));
}

TEST(WebClock, NextStepIsTheFirstMomentTheReadingChanges) {
  const WebClock clock(12345678901, 100.0);
  for (double at : {100.0, 133.3, 1000.0, 54321.0}) {
    const double step = clock.nextStepAfter(at);
    EXPECT_GT(step, at);
    EXPECT_LT(step - at, 60.0);
    EXPECT_NE(clock.secondsAt(step), clock.secondsAt(at)) << at;
    // The two checks pin the step from both sides: the reading has changed at the step, yet one
    // microsecond (0.001 ms) earlier it is still the old one.
    EXPECT_EQ(clock.secondsAt(step - 0.001), clock.secondsAt(at)) << at;
  }
}

}  // namespace
}  // namespace herd
