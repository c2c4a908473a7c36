/*
 * Checks that a clock given a time of day and a steady-clock moment counts on from there in
 * microseconds, and that local time of day is worked out from the process's time zone. The clock
 * tests pass made-up moments instead of sleeping, so they do not depend on how fast they run. The
 * zone tests switch TZ through a scoped object, which must exist before the clock or conversion
 * under test reads local time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock_model.h"
#include "platform/sdl/sdl_clock.h"

namespace herd {
namespace {

using Steady = LaunchClock::Steady;
using std::chrono::microseconds;

constexpr std::int64_t kDay = 86400LL * 1000000;

// Zones far from UTC, without summer time, so that local time and UTC always differ.
constexpr const char* kEastZone = "<+0930>-9:30";
// POSIX offsets are what is added to local time to reach UTC, so "11" here lies eleven hours
// behind UTC and "-9:30" above lies ahead of it.
constexpr const char* kWestZone = "<-11>11";

// The process runs in the given time zone for the life of this object.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    // The old value is copied, since setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // localtime_r need not reread TZ by itself, so the change is applied here and again after
    // restoring.
    tzset();
  }
  ~InTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  InTimeZone(const InTimeZone&) = delete;
  InTimeZone& operator=(const InTimeZone&) = delete;

 private:
  // Empty when TZ was not set at all, in which case the destructor removes it rather than setting
  // it to an empty value.
  std::optional<std::string> saved_;
};

TEST(LaunchClock, CountsOnFromTheTimeOfDayAtLaunch) {
  const Steady::time_point launch = Steady::now();
  const LaunchClock clock(12 * 3600 * 1000000LL, launch);
  EXPECT_EQ(clock.microsAt(launch), 12 * 3600 * 1000000LL);
  EXPECT_EQ(clock.microsAt(launch + microseconds(2500000)), 12 * 3600 * 1000000LL + 2500000);
}

TEST(LaunchClock, KeepsCountingPastMidnight) {
  const Steady::time_point launch = Steady::now();
  const LaunchClock clock(86399 * 1000000LL, launch);
  // 86399 s plus 3 s is 86402 s, where a clock that wrapped would read about 2. The bound leaves
  // half a second for the reading's coarse steps.
  const float later = clockReading(clock.microsAt(launch + std::chrono::seconds(3)));
  EXPECT_GT(later, 86401.5f);
}

TEST(LaunchClock, NextStepIsTheFirstMomentTheReadingChanges) {
  const Steady::time_point launch = Steady::now();
  // The last start is 10 ms short of midnight, so its steps run across the day's end.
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

TEST(LaunchClock, StartsAtTheLocalTimeOfDay) {
  for (const char* zone : {kEastZone, kWestZone}) {
    const InTimeZone inZone(zone);
    const LaunchClock clock;
    const std::int64_t reading = clock.microsAt(Steady::now());
    const std::time_t whole = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&whole, &local), nullptr);
    // Both sides are reduced to a distance round the day: a reading 1 s behind gives 86399 s, and
    // the smaller of that and its complement is 1 s.
    const std::int64_t expected =
        (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000000;
    // A few seconds apart at most, counted round the day since the clock does not wrap.
    const std::int64_t apart = ((reading - expected) % kDay + kDay) % kDay;
    EXPECT_LT(std::min(apart, kDay - apart), 3 * 1000000LL) << zone;
  }
}

TEST(LocalMicrosOfDay, CountsFromLocalMidnight) {
  // 2023-11-14 22:13:20.25 UTC.
  const auto moment = std::chrono::system_clock::from_time_t(1700000000) + microseconds(250000);
  struct Case {
    const char* zone;
    std::int64_t seconds;
  };
  for (const Case& c :
       {Case{kEastZone, 7 * 3600 + 43 * 60 + 20}, Case{kWestZone, 11 * 3600 + 13 * 60 + 20},
        Case{"UTC0", 22 * 3600 + 13 * 60 + 20}}) {
    // East, 22:13:20 plus 9:30 passes midnight and gives 7:43:20; west, less 11 hours, it gives
    // 11:13:20.
    const InTimeZone inZone(c.zone);
    EXPECT_EQ(localMicrosOfDay(moment), c.seconds * 1000000 + 250000) << c.zone;
  }
}

TEST(LocalMicrosOfDay, IsWithinOneDay) {
  const std::int64_t now = localMicrosOfDay(std::chrono::system_clock::now());
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400LL * 1000000);
}

}  // namespace
}  // namespace herd
