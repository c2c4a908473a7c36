// The tick's pen count and win test, and the dog: motion, field edges, wall bands, redrawing.
#include <gtest/gtest.h>

#include <cmath>

#include "game/constants.h"
#include "game/tick.h"
#include "test_support.h"

namespace herd {
namespace {

using test::countColor;
using test::square;

// A started game with the dog at (x, y), drawn there, and the screen otherwise as start-up left.
struct DogGame : test::StartedGame {
  DogGame(float x, float y, float vx, float vy, float facing = 0) {
    g.dog = Dog{x, y, x, y, vx, vy, facing};
  }
  Dog& dog() { return g.dog; }
};

struct Motion {
  float x, y, vx, vy;  // before the tick
  float endX, endY;    // after it
  bool stopped;        // both speeds zeroed
};

void expectMotion(const Motion& m) {
  DogGame game(m.x, m.y, m.vx, m.vy);
  updateDog(game.g, game.platform);
  const Dog& d = game.dog();
  EXPECT_EQ(d.x, m.endX) << "from " << m.x << "," << m.y << " by " << m.vx << "," << m.vy;
  EXPECT_EQ(d.y, m.endY) << "from " << m.x << "," << m.y << " by " << m.vx << "," << m.vy;
  const bool stopped = d.vx == 0 && d.vy == 0;
  EXPECT_EQ(stopped, m.stopped) << "from " << m.x << "," << m.y << " by " << m.vx << "," << m.vy;
  if (!m.stopped) {
    EXPECT_EQ(d.vx, m.vx);
    EXPECT_EQ(d.vy, m.vy);
  }
}

TEST(DogMotion, FieldEdges) {
  for (const Motion& m : {
           Motion{100, 200, 0.5f, -1, 100.5f, 199, false},
           Motion{635.5f, 200, 0.5f, 0, 636, 200, false},  // exactly on the bound: kept
           Motion{636, 200, 0.5f, 0, 636, 200, true},      // 636.5 clamps, both axes stop
           Motion{4, 200, -1, 0.5f, 3, 200.5f, false}, Motion{3.5f, 200, -1, 0.5f, 3, 200.5f, true},
           Motion{300, 475.5f, 0.5f, 0.5f, 300.5f, 476, false},
           Motion{300, 476, 2, 0.5f, 302, 476, true}, Motion{300, 3.5f, 2, -1, 302, 3, true},
           Motion{635, 475, 3, 3, 636, 476, true},  // past a corner: both axes in one tick
           Motion{5, 5, -10, -10, 3, 3, true},
           Motion{300, 200, 1000, 0, 636, 200, true},  // no speed limit, the edge holds
       }) {
    expectMotion(m);
  }
}

TEST(DogMotion, WallLinesBandEdgesAndCorners) {
  for (const Motion& m : {
           // Exactly on a wall's line: pushed to the greater side.
           Motion{220, 99.5f, 0, 0.5f, 220, 104, true},
           Motion{189.5f, 120, 0.5f, 0, 194, 120, true},
           Motion{220, 139.5f, 0, 0.5f, 220, 144, true},
           // On a band's edge: outside it.
           Motion{186.5f, 100, -0.5f, 0, 186, 100, false},
           Motion{220, 95.5f, 0, 0.5f, 220, 96, false},
           Motion{220, 104.5f, 0, -0.5f, 220, 104, false},
           Motion{254.5f, 120, -0.5f, 0, 254, 120, false},
           // Inside a band: back to the side it stands on.
           Motion{220, 96, 0, 3.5f, 220, 96, true},
           Motion{220, 110, 0, -7.5f, 220, 104, true},
           // The corners, settled in the order top, left, bottom.
           Motion{188.5f, 101, -0.5f, 0, 186, 104, true},
           Motion{192.5f, 99, -0.5f, 0, 192, 96, true},
           Motion{192.5f, 139, -0.5f, 0, 194, 136, true},
           Motion{188.5f, 141, -0.5f, 0, 186, 141, true},
           // Fast dogs cross walls.
           Motion{220, 96, 0, 8, 220, 104, false},
           Motion{220, 95, 0, 5, 220, 104, true},
           Motion{220, 95, 0, 4.5f, 220, 96, true},
           Motion{186, 120, 8, 0, 194, 120, false},
           Motion{185, 120, 5, 0, 194, 120, true},
           Motion{185, 120, 4.5f, 0, 186, 120, true},
           Motion{220, 136, 0, 8, 220, 144, false},
           Motion{220, 135, 0, 5, 220, 144, true},
           Motion{220, 135, 0, 4.5f, 220, 136, true},
           Motion{220, 144, 0, -8, 220, 136, false},
       }) {
    expectMotion(m);
  }
}

TEST(DogDrawing, ImageFollowsSpeedThenFacing) {
  struct Case {
    float vx, vy, facing;
    bool right;
    float facingAfter;
  };
  for (const Case& c : {Case{1, 0, 0, true, 2}, Case{-1, 0, 2, false, 1}, Case{0, 1, 2, true, 2},
                        Case{0, 1, 1, false, 1}, Case{0, -1, 0, false, 0}}) {
    DogGame game(300, 300, c.vx, c.vy, c.facing);
    updateDog(game.g, game.platform);
    const Dog& d = game.dog();
    const Image& want = c.right ? game.g.dogRightImage : game.g.dogLeftImage;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(game.platform.screen().pixel(static_cast<int>(d.x) - 3 + x,
                                               static_cast<int>(d.y) - 3 + y),
                  want.at(x, y));
    EXPECT_EQ(d.facing, c.facingAfter);
    EXPECT_EQ(d.drawnX, d.x);
    EXPECT_EQ(d.drawnY, d.y);
  }
}

TEST(DogDrawing, HalfPixelPositionsRoundTheCornerHalfToEven) {
  // x = 300.5: corner 297.5 goes to 298; x = 301.5: corner 298.5 goes to 298 as well.
  for (const float x : {300.5f, 301.5f}) {
    DogGame game(x - 0.5f, 300, 0.5f, 0);
    updateDog(game.g, game.platform);
    EXPECT_EQ(
        square(game.platform.screen(), 298, 297),
        (std::vector<std::string>{"......", "......", "....ee", "eeeee.", "e...e.", "......"}))
        << x;
  }
}

TEST(DogDrawing, AStillDogIsNotRedrawn) {
  DogGame game(300, 300, 0, 0, 2);
  updateDog(game.g, game.platform);
  EXPECT_EQ(countColor(game.platform.screen(), 14), 0);
}

TEST(DogDrawing, PushingAgainstAnEdgeDoesNotTurnTheDog) {
  DogGame game(636, 300, 0.5f, 0, 1);
  game.platform.screen().putImage(game.g.dogLeftImage, 633, 297);
  updateDog(game.g, game.platform);
  EXPECT_EQ(game.dog().x, 636);
  EXPECT_EQ(game.dog().vx, 0);
  EXPECT_EQ(game.dog().facing, 1);
  EXPECT_EQ(square(game.platform.screen(), 633, 297)[2], "ee....") << "still the left image";
}

TEST(DogDrawing, MovingBlanksTheOldPlace) {
  DogGame game(300, 300, 0, 6);
  game.platform.screen().putImage(game.g.dogLeftImage, 297, 297);
  updateDog(game.g, game.platform);
  EXPECT_EQ(countColor(game.platform.screen(), 14, 297, 297, 302, 302), 0);
  EXPECT_EQ(countColor(game.platform.screen(), 14), 9);
}

TEST(FirstTick, ErasesBesideTheStartAndDrawsTheDogEvenWhenStill) {
  test::StartedGame game;
  GameState& g = game.g;
  // Put the dog where its first erase, at (x0 - 2, y0 - 3), cuts the left wall.
  g.dog = Dog{190, 120, 191, 120, 0, 0, 0};
  runTick(g, game.platform);
  const Screen& s = game.platform.screen();
  EXPECT_EQ(g.dog.x, 194);
  EXPECT_EQ(g.dog.y, 120);
  for (int y = 100; y <= 140; ++y) EXPECT_EQ(s.pixel(190, y), y >= 117 && y <= 122 ? 0 : 7) << y;
  EXPECT_EQ(square(s, 191, 117),
            (std::vector<std::string>{"......", "......", "ee....", ".eeeee", ".e...e", "......"}));

  // A dog that does not move is drawn by the first tick all the same. The layout of this start
  // time leaves the dog clear of the pen, which would push it, and of every sheep, whose erase
  // could cut it.
  test::StartedGame still(777);
  const float x0 = still.g.dog.x, y0 = still.g.dog.y;
  ASSERT_FALSE(x0 > 185 && x0 < 255 && y0 > 95 && y0 < 145) << x0 << "," << y0;
  for (const Sheep& s : still.g.sheep)
    ASSERT_TRUE(std::fabs(s.x - x0) > 8 || std::fabs(s.y - y0) > 8) << s.x << "," << s.y;
  runTick(still.g, still.platform);
  EXPECT_EQ(still.g.dog.x, x0);
  EXPECT_EQ(still.g.dog.y, y0);
  EXPECT_EQ(countColor(still.platform.screen(), 14), 9);
  EXPECT_EQ(square(still.platform.screen(), static_cast<int>(x0) - 3, static_cast<int>(y0) - 3)[2],
            "ee....")
      << "the left image, as the dog has not yet turned";
}

TEST(PenCount, StrictBoundsOnAllFourSides) {
  struct Case {
    float x, y;
    bool in;
  };
  for (const Case& c :
       {Case{249.5f, 120, true}, Case{250, 120, false}, Case{190, 120, false},
        Case{190.5f, 120, true}, Case{220, 100, false}, Case{220, 140, false},
        Case{220, 100.25f, true}, Case{220, 139.75f, true}, Case{260, 120, false}}) {
    test::StartedGame game;
    for (Sheep& s : game.g.sheep) s.x = 500;
    game.g.sheep[2].x = c.x;
    game.g.sheep[2].y = c.y;
    EXPECT_EQ(countPenned(game.g), c.in ? 1 : 0) << c.x << "," << c.y;
  }
}

TEST(WinTest, AllFivePennedEndsAtTheStartOfTheTick) {
  test::StartedGame game;
  GameState& g = game.g;
  game.platform.typeKey("z");
  const float y[] = {110, 115, 120, 125, 130};
  for (std::size_t i = 0; i < 5; ++i) {
    g.sheep[i].x = g.sheep[i].drawnX = 220;
    g.sheep[i].y = g.sheep[i].drawnY = y[i];
  }
  g.dog.vx = 3;
  const GameState before = g;
  try {
    runTick(g, game.platform);
    FAIL() << "the tick must not return";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.how, EndHow::Penned);
  }
  EXPECT_EQ(g.pennedCount, 5);
  EXPECT_EQ(g.lastTickTime, before.lastTickTime);
  EXPECT_EQ(g.dog.x, before.dog.x) << "nothing moves";
  EXPECT_EQ(countColor(game.platform.screen(), 14), 0) << "nothing is drawn";
  EXPECT_EQ(game.platform.screen().printedLines().front(), "DONE");

  // Four in the pen: the tick runs on.
  test::StartedGame four;
  for (std::size_t i = 0; i < 5; ++i) {
    four.g.sheep[i].x = four.g.sheep[i].drawnX = i == 4 ? 250 : 220;
    four.g.sheep[i].y = four.g.sheep[i].drawnY = y[i];
  }
  runTick(four.g, four.platform);
  EXPECT_EQ(four.g.pennedCount, 4);
}

}  // namespace
}  // namespace herd
