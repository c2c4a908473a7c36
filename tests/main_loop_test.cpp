// The main loop: steering keys, their order against the ticks, and the ways out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/main_loop.h"
#include "machine/keys.h"
#include "platform/input_in_front.h"
#include "test_support.h"

namespace herd {
namespace {

// Each case plays its keys through handleKey alone, with no loop and so no ticks. A steering key
// adds half a unit on its axis: twenty "L" give 20 * 0.5 = 10, and a space sets both speeds back
// to 0.
TEST(Steering, KeySequencesAndTheSpeedsTheyLeave) {
  struct Case {
    std::vector<std::string> keys;
    float vx, vy;
  };
  // Scan keys must not be taken for letters: in "L", up, "K" the arrow leaves the 0.5 from "L" as
  // it was.
  const std::string up = scanKey(72), f1 = scanKey(59);
  for (const Case& c : {
           Case{{"L", "L"}, 1, 0},
           Case{{"l", "l"}, 1, 0},
           Case{{"I", "K"}, 0, 0},
           Case{{"i"}, 0, -0.5f},
           Case{{"k"}, 0, 0.5f},
           Case{{"j", "J"}, -1, 0},
           Case{std::vector<std::string>(20, "L"), 10, 0},
           Case{{"L", "K", " "}, 0, 0},
           Case{{"L", "K", " ", "j"}, -0.5f, 0},
           Case{{up, f1, "x", "W", "\r", "\t", "0", "Z"}, 0, 0},
           Case{{"L", up, "K"}, 0.5f, 0.5f},
       }) {
    test::StartedGame game;
    for (const std::string& k : c.keys) {
      game.g.keyText = k;
      handleKey(game.g, game.platform);
    }
    // Exact comparison works because multiples of 0.5 have no rounding error in a float.
    EXPECT_EQ(game.g.dog.vx, c.vx) << c.keys.size() << " keys";
    EXPECT_EQ(game.g.dog.vy, c.vy) << c.keys.size() << " keys";
  }
}

TEST(Steering, EscEndsAtOnceAndTildeReports) {
  test::StartedGame game;
  game.g.keyText = std::string(1, kEscKey);
  try {
    handleKey(game.g, game.platform);
    FAIL();
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.how, EndHow::Esc);
  }
  EXPECT_TRUE(game.platform.screen().printedLines().empty());

  test::StartedGame tilde;
  // handleKey leaves only by throwing, so a key for the report has to be waiting before the call.
  tilde.platform.typeKey("z");
  tilde.g.keyText = "~";
  try {
    handleKey(tilde.g, tilde.platform);
    FAIL();
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.how, EndHow::Tilde);
  }
  EXPECT_EQ(tilde.platform.screen().printedLines().front(), "DONE");
}

// Records the order of what the loop did.
struct Log : GameObserver {
  void ticked(const GameState& g) override {
    // The cast drops the fraction, so a speed of 0.5 is logged as 0 and 1.5 as 1.
    events.push_back("tick vx=" + std::to_string(static_cast<int>(g.dog.vx)));
  }
  void keyRead(const GameState&, const std::string& key) override { events.push_back(key); }
  std::vector<std::string> events;
};

TEST(MainLoop, ATickDueInTheKeysPassRunsFirstWithTheOldSpeeds) {
  // One poll a clock step: every pass is due for a tick.
  MemoryPlatform::Settings s = test::settingsAt(43200, {{0, "L"}, {0, "L"}, {0, "L"}});
  // 60 ms is longer than a clock step of about 55 ms, so the reading has changed by each poll. The
  // speeds at the four ticks are 0, 0.5, 1 and 1.5.
  s.pollMicros = 60000;
  s.untilMicros = 4 * 60000;
  MemoryPlatform platform(s);
  GameState g;
  Log log;
  const Outcome out = playGame(g, platform, &log);
  EXPECT_EQ(out.how, EndHow::Until);
  EXPECT_EQ(log.events, (std::vector<std::string>{"tick vx=0", "L", "tick vx=0", "L", "tick vx=1",
                                                  "L", "tick vx=1"}));
  EXPECT_EQ(g.dog.vx, 1.5f);
}

TEST(MainLoop, KeysWaitingTogetherAreHandledOnePerPass) {
  MemoryPlatform::Settings s =
      test::settingsAt(43200, {{0, "L"}, {0, "K"}, {0, "J"}, {0, std::string(1, kEscKey)}});
  s.pollMicros = 1000;  // many passes between clock steps: no ticks
  MemoryPlatform platform(s);
  GameState g;
  Log log;
  const Outcome out = playGame(g, platform, &log);
  EXPECT_EQ(out.how, EndHow::Esc);
  // Esc is in the log although handling it throws, so the observer must hear of a key before it is
  // handled.
  EXPECT_EQ(log.events, (std::vector<std::string>{"L", "K", "J", "\x1b"}));
  EXPECT_EQ(platform.polls(), 4);
}

TEST(MainLoop, TicksRunAtEveryClockStepAndNotBetween) {
  MemoryPlatform::Settings s = test::settingsAt(43200);
  s.pollMicros = 100;
  s.untilMicros = 10 * test::kSecond;
  MemoryPlatform platform(s);
  GameState g;
  struct Ticks : GameObserver {
    void ticked(const GameState& g) override { times.push_back(g.lastTickTime); }
    std::vector<float> times;
  } ticks;
  playGame(g, platform, &ticks);
  // The clock steps about 18.2 times a second, each step longer than the tick interval.
  EXPECT_NEAR(static_cast<double>(ticks.times.size()), 182, 1);
  for (std::size_t i = 1; i < ticks.times.size(); ++i) {
    // Near 43200 a float resolves about 0.004 s, so the bounds leave room around 0.055; a skipped
    // step would show as about 0.11 and fail.
    const float step = ticks.times[i] - ticks.times[i - 1];
    EXPECT_TRUE(step > 0.04f && step < 0.07f) << step;
  }
}

TEST(PlayGame, AFailingServiceEndsTheRunWithItsMessage) {
  struct Failing : MemoryPlatform {
    struct Throwing : InputInFront {
      using InputInFront::InputInFront;
      std::string pollKey() override { throw ServiceError(kIllegalFunctionCall); }
    } throwing{input()};
    // The base is built first, then the member wraps its input(), and only then can the body put
    // the wrapper in place.
    Failing() : MemoryPlatform(test::settingsAt(100)) { takeInputFrom(throwing); }
  } platform;
  GameState g;
  const Outcome out = playGame(g, platform);
  // playGame catches the ServiceError and returns it as an outcome, so nothing is thrown to the
  // caller.
  EXPECT_EQ(out.how, EndHow::Error);
  EXPECT_EQ(out.message, "Illegal function call");
}

}  // namespace
}  // namespace herd
