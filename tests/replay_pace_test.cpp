// The pace a replay is watched at, in the window and on the page: its time runs at the speed
// asked for, holds still while paused and goes on from where it stood at every change.
#include "frontend/replay_pace.h"

#include <gtest/gtest.h>

namespace herd {
namespace {

constexpr std::int64_t kSecond = 1000000;

TEST(ReplayPace, RunsAtItsSpeedAndGoesOnFromWhereItStood) {
  ReplayPace pace(4);
  EXPECT_EQ(pace.replayMicrosAt(kSecond), 4 * kSecond);
  EXPECT_EQ(pace.dueAt(10 * kSecond), kSecond * 10 / 4);
  // Paused at 1 s (4 s of replay) for 3 s: nothing moves, and nothing is due.
  pace.pause(kSecond);
  EXPECT_EQ(pace.replayMicrosAt(3 * kSecond), 4 * kSecond);
  EXPECT_EQ(pace.dueAt(5 * kSecond), std::nullopt);
  pace.resume(4 * kSecond);
  EXPECT_EQ(pace.replayMicrosAt(5 * kSecond), 8 * kSecond);
  // Slowed to 1x at 5 s: on from 8 s of replay, a second a second.
  pace.setSpeed(1, 5 * kSecond);
  EXPECT_EQ(pace.replayMicrosAt(7 * kSecond), 10 * kSecond);
  EXPECT_EQ(pace.dueAt(10 * kSecond), 7 * kSecond);
  EXPECT_EQ(pace.dueAt(2 * kSecond), 5 * kSecond) << "a moment passed already is due now";
  // A speed changed while paused takes effect on resuming.
  pace.pause(7 * kSecond);
  pace.setSpeed(2, 8 * kSecond);
  EXPECT_TRUE(pace.paused());
  pace.resume(9 * kSecond);
  EXPECT_EQ(pace.replayMicrosAt(10 * kSecond), 12 * kSecond);
}

// The poll due at a moment is the first at which the replay's time has reached it, at every
// speed the page and the window offer: never a microsecond early, never one late.
TEST(ReplayPace, APollIsDueTheFirstMomentItsTimeIsReached) {
  for (const double speed : {1.0, 2.0, 3.0, 4.0, 8.0, 16.0, 0.7}) {
    ReplayPace pace(speed);
    pace.setSpeed(speed, 1234567);  // anchored off zero
    for (const std::int64_t replay : {0ll, 1ll, 54925ll, 999999ll, 1234567ll, 3600ll * kSecond}) {
      const std::int64_t due = *pace.dueAt(replay);
      EXPECT_GE(pace.replayMicrosAt(due), replay) << speed << " " << replay;
      if (due > 1234567) {
        EXPECT_LT(pace.replayMicrosAt(due - 1), replay) << speed << " " << replay;
      }
    }
  }
}

}  // namespace
}  // namespace herd
