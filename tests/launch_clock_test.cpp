// The launch clock of the window and the page: time of day at launch plus the platform's
// monotonic time, latched at each advance and held still while paused.
#include "machine/launch_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "machine/clock_model.h"

namespace herd {
namespace {

using std::chrono::microseconds;

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kDay = 86400 * kSecond;

// Zones far from UTC, without summer time, so that local time and UTC always differ.
constexpr const char* kEastZone = "<+0930>-9:30";
constexpr const char* kWestZone = "<-11>11";

// The process runs in the given time zone for the life of this object.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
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
  std::optional<std::string> saved_;
};

// The clock after advancing to `now`.
LaunchClock advancedTo(std::int64_t launch, std::int64_t now) {
  LaunchClock clock(launch);
  clock.advanceTo(now);
  return clock;
}

TEST(LaunchClock, CountsOnFromTheTimeOfDayAtLaunch) {
  struct Case {
    std::int64_t launch, now, microsOfDay;
  };
  for (const Case& c : {
           Case{43200 * kSecond, 0, 43200 * kSecond},
           Case{43200 * kSecond, 2500000, 43202 * kSecond + 500000},
           // Midnight does not wrap.
           Case{86399 * kSecond, 3 * kSecond, 86402 * kSecond},
           // A moment before launch counts as launch.
           Case{1000 * kSecond, -5 * kSecond, 1000 * kSecond},
       }) {
    const LaunchClock clock = advancedTo(c.launch, c.now);
    EXPECT_EQ(clock.microsOfDay(), c.microsOfDay) << c.launch << " + " << c.now;
    EXPECT_EQ(clock.reading(), clockReading(c.microsOfDay)) << c.launch << " + " << c.now;
  }
  EXPECT_GT(advancedTo(86399 * kSecond, 3 * kSecond).reading(), 86401.5f);
}

TEST(LaunchClock, ReadingsMoveOnlyWhenAdvancedAndNeverBack) {
  LaunchClock clock(43200 * kSecond);
  const float atLaunch = clock.reading();
  EXPECT_EQ(clock.gameMicrosAt(10 * kSecond), 10 * kSecond);
  EXPECT_EQ(clock.reading(), atLaunch) << "the reading moved without an advance";
  clock.advanceTo(10 * kSecond);
  EXPECT_EQ(clock.microsOfDay(), 43210 * kSecond);
  // A monotonic clock that went back counts as the latest moment seen.
  clock.advanceTo(4 * kSecond);
  EXPECT_EQ(clock.microsOfDay(), 43210 * kSecond);
  EXPECT_EQ(clock.gameMicrosAt(4 * kSecond), 10 * kSecond);
}

TEST(LaunchClock, NextStepIsTheFirstMomentTheReadingChanges) {
  for (const std::int64_t launch :
       {std::int64_t{0}, 43200 * kSecond + 12345, 86399 * kSecond + 990000}) {
    const LaunchClock clock(launch);
    std::int64_t at = 0;
    for (int k = 0; k < 40; ++k) {
      const std::int64_t step = clock.nextStepAfter(at).value();
      const float before = advancedTo(launch, step - 1).reading();
      EXPECT_EQ(before, advancedTo(launch, at).reading()) << "launch " << launch << " step " << k;
      EXPECT_NE(advancedTo(launch, step).reading(), before) << "launch " << launch << " step " << k;
      // Steps are 54.9 ms apart, give or take the model's rounding to microseconds.
      EXPECT_GT(step, at);
      EXPECT_LE(step - at, 55000);
      at = step;
    }
  }
}

TEST(LaunchClock, PausedTimeDoesNotCount) {
  LaunchClock clock(43200 * kSecond);
  clock.advanceTo(2 * kSecond);
  clock.pause(3 * kSecond);
  EXPECT_TRUE(clock.paused());
  EXPECT_EQ(clock.nextStepAfter(4 * kSecond), std::nullopt) << "a paused clock has no next step";
  // Nothing moves while paused, however far the platform's time goes.
  clock.advanceTo(50 * kSecond);
  EXPECT_EQ(clock.microsOfDay(), 43203 * kSecond);
  clock.pause(60 * kSecond);  // pausing again changes nothing
  clock.resume(100 * kSecond);
  EXPECT_FALSE(clock.paused());
  EXPECT_EQ(clock.gameMicrosAt(100 * kSecond), 3 * kSecond);
  clock.advanceTo(101 * kSecond);
  EXPECT_EQ(clock.microsOfDay(), 43204 * kSecond);
  // A second pause adds to the first.
  clock.pause(102 * kSecond);
  clock.resume(112 * kSecond);
  clock.resume(200 * kSecond);  // resuming again changes nothing
  EXPECT_EQ(clock.gameMicrosAt(113 * kSecond), 6 * kSecond);
  // After the pause the next step is where it would have been without it, moved by the pause.
  const std::int64_t step = clock.nextStepAfter(113 * kSecond).value();
  EXPECT_EQ(step - 113 * kSecond, nextReadingChange(43206 * kSecond) - 43206 * kSecond);
}

TEST(LaunchClock, AStepNoPassHasSeenIsOwedAPassAtOnceEvenAcrossAPause) {
  const std::int64_t launch = 43200 * kSecond + 12345;
  constexpr std::int64_t t0 = 2 * kSecond;
  const std::int64_t step = advancedTo(launch, t0).nextStepAfter(t0).value();
  const std::int64_t next = advancedTo(launch, step).nextStepAfter(step).value();
  const float seen = advancedTo(launch, t0).reading();
  const float stepped = advancedTo(launch, step).reading();
  ASSERT_NE(seen, stepped);
  struct Case {
    const char* what;
    std::int64_t pauseAt, resumeAt;  // no pause when equal
    std::int64_t now;
    std::int64_t owedAt;  // when the pass is owed
    float reading;        // that the pass at `now` gives
  };
  constexpr std::int64_t kMs = 1000, kPause = 2 * kSecond;
  for (const Case& c : {
           Case{"waiting", 0, 0, t0 + kMs, step, seen},
           Case{"the game busy past the step", 0, 0, step + 10 * kMs, step, stepped},
           // The pause came half a millisecond after the step, before its pass: on resuming,
           // the step is played at once and the next one keeps its distance.
           Case{"a pause just after the step", step + 500, step + 500 + kPause, step + 500 + kPause,
                step + kPause, stepped},
           Case{"a pause just before the step", step - 500, step - 500 + kPause,
                step - 500 + kPause, step + kPause, seen},
       }) {
    LaunchClock clock(launch);
    clock.advanceTo(t0);
    if (c.pauseAt != c.resumeAt) {
      clock.pause(c.pauseAt);
      EXPECT_EQ(clock.nextPassAt(c.pauseAt + kMs), std::nullopt) << c.what;
      clock.resume(c.resumeAt);
    }
    EXPECT_EQ(clock.nextPassAt(c.now), c.owedAt) << c.what;
    clock.advanceTo(c.now);
    EXPECT_EQ(clock.reading(), c.reading) << c.what;
    if (c.reading == stepped) {
      // After that pass, the next is owed at the next step, moved by any pause.
      const std::int64_t paused = c.resumeAt - c.pauseAt;
      EXPECT_EQ(clock.nextPassAt(c.now), next + paused) << c.what;
    }
  }
}

TEST(LaunchClock, PauseAtTheFirstMomentKeepsTheLaunchReading) {
  LaunchClock clock(86399 * kSecond + 999999);
  clock.pause(0);
  clock.advanceTo(kDay);
  EXPECT_EQ(clock.microsOfDay(), 86399 * kSecond + 999999);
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
    const InTimeZone inZone(c.zone);
    EXPECT_EQ(localMicrosOfDay(moment), c.seconds * kSecond + 250000) << c.zone;
  }
}

TEST(LocalMicrosOfDay, IsWithinOneDayOfTheLocalClock) {
  for (const char* zone : {kEastZone, kWestZone}) {
    const InTimeZone inZone(zone);
    const std::int64_t now = localMicrosOfDay(std::chrono::system_clock::now());
    EXPECT_GE(now, 0);
    EXPECT_LT(now, kDay);
    const std::time_t whole = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&whole, &local), nullptr);
    const std::int64_t expected =
        (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * kSecond;
    const std::int64_t apart = ((now - expected) % kDay + kDay) % kDay;
    EXPECT_LT(std::min(apart, kDay - apart), 3 * kSecond) << zone;
  }
}

}  // namespace
}  // namespace herd
