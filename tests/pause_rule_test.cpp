// The pause shared by the window and the page: what each key or page name asks of it, which
// keys get through it, how long a front end waits for the next pass, and the replay's keys.
#include "frontend/pause_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/keys.h"

namespace herd {
namespace {

constexpr std::int64_t kSecond = 1000000;
const std::string kEsc(1, kEscKey);

TEST(PauseRule, WhatEachKeyAsksAndWhetherItReachesTheGame) {
  struct Case {
    std::string key;
    PauseRequest request;
    bool reachesInPlay, reachesPaused;
  };
  for (const Case& c : {
           Case{"p", PauseRequest::Switch, false, false},
           Case{"P", PauseRequest::Switch, false, false},
           Case{"Pause", PauseRequest::Switch, false, false},
           Case{"Hidden", PauseRequest::Hold, false, false},
           Case{"Resume", PauseRequest::Release, false, false},
           Case{kEsc, PauseRequest::None, true, true},
           Case{"L", PauseRequest::None, true, false},
           Case{" ", PauseRequest::None, true, false},
           Case{"~", PauseRequest::None, true, false},
           Case{"z", PauseRequest::None, true, false},
       }) {
    EXPECT_EQ(pauseRequestOf(c.key), c.request) << c.key;
    EXPECT_EQ(reachesGame(c.key, false), c.reachesInPlay) << c.key;
    EXPECT_EQ(reachesGame(c.key, true), c.reachesPaused) << c.key;
  }
}

// Both front ends wait by this: a pause that came within a millisecond after a step, before
// its pass, owes that pass at once on resuming, not one a whole step later.
TEST(PauseRule, TheWaitForTheNextPassPlaysAStepThePauseCameAfter) {
  const std::int64_t launch = 43200 * kSecond + 12345;
  constexpr std::int64_t t0 = 2 * kSecond, kPause = 3 * kSecond;
  LaunchClock clock(launch);
  clock.advanceTo(t0);
  const std::int64_t step = clock.nextStepAfter(t0).value();
  const float before = clock.reading();

  // In play, the wait runs to the step.
  EXPECT_DOUBLE_EQ(millisToNextPass(clock, t0).value(), static_cast<double>(step - t0) / 1000.0);
  EXPECT_EQ(millisToNextPass(clock, step + 7000), 0.0) << "a pass already owed waits nothing";

  clock.pause(step + 400);
  EXPECT_EQ(millisToNextPass(clock, step + 900), std::nullopt) << "paused: only input wakes it";
  const std::int64_t resumed = step + 400 + kPause;
  clock.resume(resumed);
  EXPECT_EQ(millisToNextPass(clock, resumed), 0.0);
  clock.advanceTo(resumed);
  EXPECT_NE(clock.reading(), before) << "the pass after the pause plays the step";
  // The next step keeps its distance, moved by the pause.
  const double next = millisToNextPass(clock, resumed).value();
  EXPECT_GT(next, 0.0);
  EXPECT_EQ(resumed + static_cast<std::int64_t>(next * 1000.0), clock.nextPassAt(resumed).value());
}

TEST(PauseRule, SpaceAndPPauseAReplay) {
  for (const char* key : {" ", "p", "P"}) EXPECT_TRUE(pausesReplay(key)) << key;
  for (const std::string& key : {std::string("z"), kEsc, std::string("~"), std::string("L")})
    EXPECT_FALSE(pausesReplay(key)) << key;
}

}  // namespace
}  // namespace herd
