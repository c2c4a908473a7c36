// The browser platform's parts that need no browser: its clock and the areas it presents.
#include <gtest/gtest.h>

#include "platform/clock_model.h"
#include "platform/screen.h"
#include "platform/web/web_changes.h"
#include "platform/web/web_clock.h"

namespace herd {
namespace {

constexpr std::int64_t kSecond = 1000000;

TEST(WebClock, LaunchTimeOfDayPlusTheMonotonicClock) {
  const WebClock clock(43200 * kSecond, 5000.0);
  EXPECT_EQ(clock.microsAt(5000.0), 43200 * kSecond);
  EXPECT_EQ(clock.microsAt(6500.25), 43201 * kSecond + 500250);
  EXPECT_EQ(clock.secondsAt(5000.0), clockReading(43200 * kSecond));
  // A monotonic reading before launch counts as launch.
  EXPECT_EQ(clock.microsAt(4000.0), 43200 * kSecond);
}

TEST(WebClock, KeepsCountingPastMidnight) {
  const WebClock clock(86399 * kSecond, 0.0);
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
    EXPECT_EQ(clock.secondsAt(step - 0.001), clock.secondsAt(at)) << at;
  }
}

TEST(WebChanges, AMovedImageIsOneAreaAndTheWholeScreenOne) {
  // A blank put where the dog was and the dog a pixel to the right: one 7 x 6 area.
  auto areas = areasToPresent({{100, 50, 6, 6}, {101, 50, 6, 6}});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].x, 100);
  EXPECT_EQ(areas[0].width, 7);
  EXPECT_EQ(areas[0].height, 6);
  // Far apart, they stay two.
  EXPECT_EQ(areasToPresent({{100, 50, 6, 6}, {300, 200, 6, 6}}).size(), 2u);
  // A clear among many changes: the whole screen once.
  areas = areasToPresent({{1, 1, 1, 1}, {0, 0, Screen::kWidth, Screen::kHeight}, {5, 5, 2, 2}});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].width * areas[0].height, Screen::kWidth * Screen::kHeight);
  // Off the screen: clipped, or dropped when nothing is left.
  areas = areasToPresent({{636, 478, 6, 6}, {-10, 10, 5, 5}});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].width, 4);
  EXPECT_EQ(areas[0].height, 2);
}

}  // namespace
}  // namespace herd
