// The checker itself: each invariant, broken on purpose, is reported; lawful play is not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "game/constants.h"
#include "game/start_up.h"
#include "game/tick.h"
#include "platform/memory/memory_platform.h"
#include "tests/stress/invariants.h"

namespace herd::stress {
namespace {

void place(Sheep& s, float x, float y) {
  s.x = s.drawnX = x;
  s.y = s.drawnY = y;
}

void place(Dog& d, float x, float y) {
  d.x = d.drawnX = x;
  d.y = d.drawnY = y;
}

// A started game with the animals placed by hand, far from one another and from the pen, and
// a checker that has seen its start. Each poll moves the clock on by one step.
struct CheckedGame {
  explicit CheckedGame(CheckOptions options = {})
      : platform(MemoryPlatform::Settings{.startMicros = 40000LL * 1000000,
                                          .pollMicros = 60000,
                                          .untilMicros = 3600LL * 1000000,
                                          .keys = {}}),
        checker(platform.screen(), options) {
    startUp(g, platform);
    g.dog.x = 600;
    g.dog.y = 400;
    g.dog.drawnX = 601;  // as start-up leaves it: not yet drawn
    g.dog.drawnY = 400;
    const float spots[5][2] = {{50, 50}, {100, 300}, {400, 50}, {500, 250}, {300, 420}};
    for (int k = 0; k < 5; ++k) place(g.sheep[k], spots[k][0], spots[k][1]);
  }
  void start() { checker.started(g); }
  void tick() {
    platform.pollKey();
    runTick(g, platform);
    checker.ticked(g);
  }

  MemoryPlatform platform;
  GameState g;
  InvariantChecker checker;
};

TEST(InvariantChecker, PassesLawfulPlay) {
  CheckedGame game;
  game.start();
  game.g.dog.vx = 3;
  game.g.dog.vy = -1.5;
  for (int i = 0; i < 300; ++i) game.tick();
  game.checker.finished({EndHow::Esc, ""});
  EXPECT_TRUE(game.checker.ok()) << game.checker.summary();
  EXPECT_EQ(game.checker.ticks(), 300);
}

// The first tick may blank the pen under the dog's never-drawn first place and under a sheep
// placed on a wall; nothing after it may.
TEST(InvariantChecker, AllowsTheFirstTicksEraseOnTheWallsOnly) {
  CheckedGame game;
  game.g.dog.x = 190;  // on the left wall: pushed to 194, the erase cuts the wall
  game.g.dog.y = 120;
  game.g.dog.drawnX = 191;
  game.g.dog.drawnY = 120;
  place(game.g.sheep[2], 220, 100);  // on the top wall: pushed into the pen
  game.start();
  game.tick();
  EXPECT_EQ(game.g.dog.x, 194);
  EXPECT_EQ(game.g.sheep[2].y, 105);
  EXPECT_EQ(game.platform.screen().pixel(190, 120), COLOR_BLACK);
  EXPECT_EQ(game.platform.screen().pixel(220, 100), COLOR_BLACK);
  game.tick();
  EXPECT_TRUE(game.checker.ok()) << game.checker.summary();

  game.platform.putImage(game.g.blankImage, 230, 138);  // later damage to the bottom wall
  game.tick();
  EXPECT_EQ(game.checker.violationCount(), 1);
  EXPECT_NE(game.checker.summary().find("wall pixel (230, 140) has colour 0"), std::string::npos)
      << game.checker.summary();
}

struct Fault {
  const char* name;
  // The state the checker sees after the second tick, and a start place for the animals.
  std::function<void(GameState&)> now;
  std::function<void(GameState&)> before;
  std::function<void(Screen&, const GameState&)> paint;
  const char* reported;
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

class BrokenInvariant : public ::testing::TestWithParam<Fault> {};

TEST_P(BrokenInvariant, IsReported) {
  const Fault& f = GetParam();
  CheckedGame game;
  if (f.before) f.before(game.g);
  const Sheep first = game.g.sheep[0];
  game.start();
  game.tick();
  ASSERT_TRUE(game.checker.ok()) << game.checker.summary();
  ASSERT_EQ(game.g.sheep[0].x, first.x) << "sheep 1 rests through the first tick";
  ASSERT_EQ(game.g.sheep[0].y, first.y);

  GameState now = game.g;
  if (f.now) f.now(now);
  if (f.paint) f.paint(game.platform.screen(), game.g);
  game.checker.ticked(now);
  EXPECT_FALSE(game.checker.ok());
  EXPECT_NE(game.checker.summary().find(f.reported), std::string::npos) << "reported instead:\n"
                                                                        << game.checker.summary();
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInvariant,
    ::testing::Values(
        Fault{"DogPastTheRightEdge",
              [](GameState& g) { place(g.dog, 636.5f, 200); },
              {},
              {},
              "the dog is off the field at (636.5, 200)"},
        Fault{"DogAboveTheTopEdge",
              [](GameState& g) { place(g.dog, 300, 2.5f); },
              {},
              {},
              "the dog is off the field"},
        Fault{"DogOnTheTopWall",
              [](GameState& g) { place(g.dog, 220, 100); },
              {},
              {},
              "the dog is inside the top band at (220, 100)"},
        Fault{"DogJustInsideTheLeftBand",
              [](GameState& g) { place(g.dog, 193.5f, 143.5f); },
              {},
              {},
              "the dog is inside the left band"},
        Fault{"DogJustInsideTheBottomBand",
              [](GameState& g) { place(g.dog, 253.5f, 137); },
              {},
              {},
              "the dog is inside the bottom band"},
        Fault{"DogDrawnElsewhere",
              [](GameState& g) { g.dog.drawnX = g.dog.x + 0.5f; },
              {},
              {},
              "but drawn at"},
        Fault{"DogOffTheHalfPixelGrid",
              [](GameState& g) { place(g.dog, 300.25f, 200); },
              {},
              {},
              "half-pixel"},
        Fault{"DogSpeedOffTheGrid", [](GameState& g) { g.dog.vy = 0.75f; }, {}, {}, "half-pixel"},
        Fault{"DogSpeedInfinite",
              [](GameState& g) { g.dog.vx = kInf; },
              {},
              {},
              "the dog has a value that is not finite"},
        Fault{"SheepPositionNaN",
              [](GameState& g) { g.sheep[3].y = g.sheep[3].drawnY = kNaN; },
              {},
              {},
              "sheep 4 has a value that is not finite"},
        Fault{"SheepWalkSpeedNaN",
              [](GameState& g) { g.sheep[0].walkVX = kNaN; },
              {},
              {},
              "sheep 1 has a value that is not finite"},
        Fault{"SheepPastTheBottomEdge",
              [](GameState& g) { place(g.sheep[1], 100, 475.5f); },
              {},
              {},
              "sheep 2 is off the field"},
        Fault{"SheepOnTheLeftEdgeOfTheField",
              [](GameState& g) { place(g.sheep[1], 3.5f, 300); },
              {},
              {},
              "sheep 2 is off the field"},
        Fault{"SheepInsideTheTopBand",
              [](GameState& g) { place(g.sheep[2], 254.9f, 96); },
              {},
              {},
              "sheep 3 is inside the top band"},
        Fault{"SheepInsideTheLeftBand",
              [](GameState& g) { place(g.sheep[2], 189, 144.9f); },
              {},
              {},
              "sheep 3 is inside the left band"},
        Fault{"SheepDrawnElsewhere",
              [](GameState& g) { g.sheep[4].drawnY = g.sheep[4].y - 1; },
              {},
              {},
              "sheep 5 is at"},
        // Both places lawful, the path between them through a wall.
        Fault{"SheepJumpedOverTheTopWall",
              [](GameState& g) { place(g.sheep[0], 220, 105); },
              [](GameState& g) { place(g.sheep[0], 220, 95); },
              {},
              "sheep 1 crossed the top wall, from (220, 95) to (220, 105)"},
        Fault{"SheepLeftThePenThroughTheLeftWall",
              [](GameState& g) { place(g.sheep[0], 185, 120); },
              [](GameState& g) { place(g.sheep[0], 195, 120); },
              {},
              "sheep 1 left the pen through the left wall"},
        Fault{"SheepLeftThePenThroughTheBottomWallsEnd",
              [](GameState& g) { place(g.sheep[0], 252, 146); },
              [](GameState& g) { place(g.sheep[0], 248, 134); },
              {},
              "sheep 1 left the pen through the bottom wall"},
        Fault{"ColourOutsideThePalette",
              {},
              {},
              [](Screen& s, const GameState&) {
                s.setColor(3);
                s.plotPoint({320, 240});
              },
              "colour 3 at pixel (320, 240)"},
        Fault{"SheepImageOverTheWall",
              {},
              {},
              [](Screen& s, const GameState& g) { s.putImage(g.sheepImage, 247, 137); },
              "wall pixel (247, 140) has colour 0"},
        Fault{"WallPaintedWhite",
              {},
              {},
              [](Screen& s, const GameState&) {
                s.setColor(15);
                s.plotPoint({190, 130});
              },
              "wall pixel (190, 130) has colour 15"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// Leaving the pen past its open side, or passing a wall's end outside the line, is lawful.
TEST(InvariantChecker, AllowsPathsPastTheOpenSideAndAroundTheWallEnds) {
  const float paths[][4] = {
      {248, 120, 256, 121},  // out through the open side
      {256, 106, 249, 134},  // in through it, diagonally
      {252, 95, 257, 106},   // past the top wall's end, outside its line
      {185, 94, 183, 100},   // beside the left wall's top, outside it
      {252, 146, 248, 145},  // along below the bottom wall
  };
  for (const auto& p : paths) {
    CheckedGame game;
    place(game.g.sheep[0], p[0], p[1]);  // resting, so it stays there through the first tick
    game.start();
    game.tick();
    GameState s = game.g;
    place(s.sheep[0], p[2], p[3]);
    game.checker.ticked(s);
    EXPECT_TRUE(game.checker.ok()) << game.checker.summary();
  }
}

TEST(InvariantChecker, FindsByTheFullScanWhatTheChangeListMissed) {
  CheckedGame game({.fullScreenEvery = 4});
  game.start();
  for (int i = 0; i < 2; ++i) game.tick();
  Screen& screen = game.platform.screen();
  screen.trackChanges(false);
  screen.setColor(9);
  screen.plotPoint({600, 20});
  screen.trackChanges(true);
  game.tick();
  EXPECT_TRUE(game.checker.ok()) << "seen before the full scan";
  game.tick();
  EXPECT_NE(game.checker.summary().find("colour 9 at pixel (600, 20)"), std::string::npos)
      << game.checker.summary();
}

TEST(InvariantChecker, ReportsAFailedService) {
  CheckedGame game;
  game.start();
  game.checker.finished({EndHow::Error, "Illegal function call"});
  EXPECT_NE(game.checker.summary().find("the run stopped with \"Illegal function call\""),
            std::string::npos);
}

}  // namespace
}  // namespace herd::stress
