#include <gtest/gtest.h>

#include "platform/clock_model.h"
#include "platform/sdl/sdl_clock.h"

namespace herd {
namespace {

using Steady = LaunchClock::Steady;
using std::chrono::microseconds;

TEST(LaunchClock, CountsOnFromTheTimeOfDayAtLaunch) {
  const Steady::time_point launch = Steady::now();
  const LaunchClock clock(12 * 3600 * 1000000LL, launch);
  EXPECT_EQ(clock.microsAt(launch), 12 * 3600 * 1000000LL);
  EXPECT_EQ(clock.microsAt(launch + microseconds(2500000)), 12 * 3600 * 1000000LL + 2500000);
}

TEST(LaunchClock, KeepsCountingPastMidnight) {
  const Steady::time_point launch = Steady::now();
  const LaunchClock clock(86399 * 1000000LL, launch);
  const float later = clockReading(clock.microsAt(launch + std::chrono::seconds(3)));
  EXPECT_GT(later, 86401.5f);
}

TEST(LaunchClock, NextStepIsTheFirstMomentTheReadingChanges) {
  const Steady::time_point launch = Steady::now();
  for (const std::int64_t start : {0LL, 43200LL * 1000000 + 12345, 86399LL * 1000000 + 990000}) {
    const LaunchClock clock(start, launch);
    Steady::time_point at = launch;
    for (int k = 0; k < 40; ++k) {
      const Steady::time_point step = clock.nextStepAfter(at);
      const float before = clockReading(clock.microsAt(step - microseconds(1)));
      EXPECT_EQ(before, clockReading(clock.microsAt(at))) << "start " << start << " step " << k;
      EXPECT_NE(clockReading(clock.microsAt(step)), before) << "start " << start << " step " << k;
      // Steps are 54.9 ms apart, give or take the model's rounding to microseconds.
      EXPECT_LE(step - at, microseconds(55000));
      at = step;
    }
  }
}

TEST(LocalMicrosOfDay, IsWithinOneDay) {
  const std::int64_t now = localMicrosOfDay(std::chrono::system_clock::now());
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400LL * 1000000);
}

}  // namespace
}  // namespace herd
