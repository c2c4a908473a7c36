// The sheep: fleeing, disturbance, rest and walk, field edges, wall bands and redrawing.
#include <gtest/gtest.h>

#include <cmath>

#include "game/constants.h"
#include "game/sheep.h"
#include "game/tick.h"
#include "test_support.h"

namespace herd {
namespace {

using test::countColor;

// A started game with the dog parked at (dogX, dogY) and sheep 1 at (x, y), drawn there, resting
// for a long time; a twin platform tells which random values come next.
struct SheepGame : test::StartedGame {
  // The twin goes through the same start-up as the game, so its generator has used up the same
  // values and stands at the same place. Without that run, nextRandom would not match what
  // updateSheep draws.
  SheepGame(float x, float y, float dogX, float dogY) : twin(test::settingsAt(43200)) {
    GameState scratch;
    startUp(scratch, twin);
    g.dog = Dog{dogX, dogY, dogX, dogY, 0, 0, 0};
    Sheep& s = sheep();
    // Wiping the sheep also ends any walk start-up gave it: a walk with start 0 and length 0 was
    // over long ago. With 100 seconds of rest ahead, the sheep moves only if the test, the dog or
    // a boundary makes it.
    s = Sheep{};
    s.x = s.drawnX = x;
    s.y = s.drawnY = y;
    s.restStart = now();
    s.restLength = 100;
  }
  Sheep& sheep() { return g.sheep[0]; }
  float now() { return platform.clockSeconds(); }
  void update() { updateSheep(g, platform, sheep()); }
  // Takes a value from the twin each time, so calls must follow the order of the draws in the
  // update under test.
  float nextRandom() { return twin.randomFraction(); }
  MemoryPlatform twin;
};

TEST(SheepFlee, OnlyStrictlyInsideThirtyPixels) {
  struct Case {
    float x;
    float dogX;
    float endX;
  };
  // The last case needs the extra precision: floats between 16 and 32 are 2^-19 apart, so 30 -
  // 2^-21 rounds up to 30 and a rounded test would see no reason to flee. The start 7 + 2^-21 and
  // the end 5 + 2^-21 are both exact floats, which is why equality can be asked for.
  for (const Case& c : {Case{300, 330, 300}, Case{300, 329.9f, 298}, Case{300, 300.5f, 298},
                        Case{300, 270, 300}, Case{300, 270.1f, 302},
                        // 29.9999995 pixels apart: the x difference is 30 once rounded to single.
                        Case{7 + 0x1p-21f, 37, 5 + 0x1p-21f}}) {
    SheepGame game(c.x, 200, c.dogX, 200);
    game.update();
    EXPECT_EQ(game.sheep().x, c.endX) << c.x << " from " << c.dogX;
    EXPECT_EQ(game.sheep().y, 200) << c.dogX;
    EXPECT_EQ(game.sheep().walkVX, 0);
    // Within 50 the rest restarts with a fresh draw, fleeing or not.
    EXPECT_EQ(game.sheep().restLength,
              static_cast<float>(static_cast<long double>(game.nextRandom()) * 15 + 5));
  }
}

TEST(SheepFlee, StepsTwoPixelsAlongXPlusAlongYAwayFromTheDog) {
  struct Case {
    float dx, dy;
  };
  // The two pixels are the sum of both parts, not the length of the step. For the dog at (10, 10),
  // a step of length 2 would move 1.41 along each axis, 2.83 in sum, and fail.
  for (const Case& c :
       {Case{10, 10}, Case{10, -10}, Case{-10, 5}, Case{3, -20}, Case{0, 7}, Case{-7, 0}}) {
    SheepGame game(300, 200, 300 + c.dx, 200 + c.dy);
    game.update();
    // The offset in the case points from the sheep to the dog, so a step away has the opposite
    // sign and a product below 0. The product is 0 where the dog is level with the sheep on that
    // axis.
    const float mx = game.sheep().x - 300, my = game.sheep().y - 200;
    EXPECT_NEAR(std::fabs(mx) + std::fabs(my), 2, 1e-4) << c.dx << "," << c.dy;
    EXPECT_LE(mx * c.dx, 0) << "away along x";
    EXPECT_LE(my * c.dy, 0) << "away along y";
  }
}

// With both offsets 0 there is no direction to scale. A division by their sum would give NaN,
// which compares unequal to everything and so would fail these checks.
TEST(SheepFlee, DogExactlyOnTheSheepTakesNoStep) {
  SheepGame game(300, 200, 300, 200);
  game.update();
  EXPECT_EQ(game.sheep().x, 300);
  EXPECT_EQ(game.sheep().y, 200);
  EXPECT_EQ(game.g.fleeDX, 0);
  EXPECT_EQ(game.g.fleeDY, 0);
  EXPECT_EQ(game.sheep().restStart, game.now()) << "still disturbed";
}

TEST(SheepWalk, NoWalkWithinFiftyPixels) {
  struct Case {
    float dogX;
    bool walks;
  };
  // At 340 the dog is 40 away: too far to make the sheep flee, near enough to disturb it. Exactly
  // 50 still disturbs, and 50.5 is the first case that leaves the sheep free to walk.
  for (const Case& c : {Case{350, false}, Case{350.5f, true}, Case{340, false}, Case{400, true}}) {
    SheepGame game(300, 200, c.dogX, 200);
    game.sheep().restLength = 0;  // the rest is over
    game.update();
    EXPECT_EQ(game.sheep().walkVX != 0, c.walks) << c.dogX;
    EXPECT_EQ(game.sheep().roaming, c.walks ? 1 : 0) << "a disturbed rest is not over";
    if (!c.walks) {
      EXPECT_EQ(game.sheep().restStart, game.now());
    }
  }
}

TEST(SheepWalk, ARunningWalkStopsExactlyFiftyPixelsFromTheDog) {
  // The walk running makes the sheep roam, so only the strict distance test keeps it still.
  struct Case {
    float dx, dy;
    bool walks;
  };
  // The offsets (-30, 40) and (40, 30) are 3-4-5 triangles, so their distance is exactly 50 with
  // no rounding. (-30, 40.5) is about 50.4 away and lets the walk go on.
  for (const Case& c : {Case{50, 0, false}, Case{0, -50, false}, Case{-30, 40, false},
                        Case{40, 30, false}, Case{50.5f, 0, true}, Case{-30, 40.5f, true}}) {
    SheepGame game(300, 200, 300 + c.dx, 200 + c.dy);
    Sheep& s = game.sheep();
    // Ten seconds back is still inside the 100 second rest, and it makes a restart visible: a
    // disturbed sheep must end with restStart at the present time.
    s.restStart = game.now() - 10;  // resting, but the walk is still running
    s.walkStart = game.now();
    s.walkLength = 0.5f;
    // Both speeds are sums of powers of two, so 300.25 and 199.875 are exact floats and can be
    // compared with equality.
    s.walkVX = 0.25f;
    s.walkVY = -0.125f;
    game.update();
    EXPECT_EQ(s.roaming, 1) << c.dx << "," << c.dy;
    if (c.walks) {
      EXPECT_EQ(s.x, 300.25f) << c.dx << "," << c.dy;
      EXPECT_EQ(s.y, 199.875f) << c.dx << "," << c.dy;
      EXPECT_EQ(s.walkVX, 0.25f) << c.dx << "," << c.dy;
      EXPECT_EQ(s.walkVY, -0.125f) << c.dx << "," << c.dy;
      continue;
    }
    EXPECT_EQ(s.walkVX, 0) << c.dx << "," << c.dy;
    EXPECT_EQ(s.walkVY, 0) << c.dx << "," << c.dy;
    EXPECT_EQ(s.x, 300) << c.dx << "," << c.dy;
    EXPECT_EQ(s.y, 200) << c.dx << "," << c.dy;
    EXPECT_EQ(s.walkStart, game.now()) << "the walk period stays";
    EXPECT_EQ(s.restStart, game.now()) << "disturbed";
    EXPECT_EQ(s.restLength,
              static_cast<float>(static_cast<long double>(game.nextRandom()) * 15 + 5));
    // The twin has taken one value by now, so the next values agree only if the update took
    // exactly one too. A stopped sheep therefore must not draw speeds for a new walk.
    EXPECT_EQ(game.nextRandom(), game.platform.randomFraction()) << "one draw only";
    // The fixture sets the drawn position without putting the picture on the screen, so colour 15
    // here could only come from this update.
    EXPECT_EQ(countColor(game.platform.screen(), 15, 290, 190, 310, 210), 0) << "not redrawn";
  }
}

TEST(SheepWalk, DistancesAreComparedUnrounded) {
  // 50.0000011 pixels from the dog, which is 50 in single precision.
  const float y = 19.9999981f;
  const long double d = std::sqrt(40.0L * 40 + (50.0L - y) * (50.0L - y));
  // These two checks guard the premise: the distance must lie above 50 and yet round to 50 as a
  // float. If either failed, the rest of the test would not tell a rounded comparison from an
  // unrounded one.
  ASSERT_GT(d, 50);
  ASSERT_EQ(static_cast<float>(d), 50);

  SheepGame resting(60, y, 100, 50);
  // One second back, so that a disturbance would show as a changed restStart.
  const float restStart = resting.sheep().restStart = resting.now() - 1;
  resting.update();
  EXPECT_EQ(resting.sheep().restStart, restStart) << "not disturbed";
  EXPECT_EQ(resting.sheep().restLength, 100);
  // The twin has taken nothing since start-up, so equal next values mean the update drew nothing.
  EXPECT_EQ(resting.nextRandom(), resting.platform.randomFraction()) << "no draw was taken";

  SheepGame walking(60, y, 100, 50);
  Sheep& s = walking.sheep();
  s.walkStart = walking.now();
  s.walkLength = 0.5f;
  s.walkVX = -0.25f;
  s.walkVY = -0.125f;
  walking.update();
  EXPECT_EQ(s.x, 59.75f) << "walks on";
  EXPECT_EQ(s.y, static_cast<float>(static_cast<long double>(y) - 0.125L));
  EXPECT_EQ(s.walkVX, -0.25f);
  EXPECT_EQ(walking.nextRandom(), walking.platform.randomFraction()) << "no draw was taken";
}

TEST(SheepWalk, ARestThatIsOverStartsAWalkOfHalfASecond) {
  SheepGame game(300, 200, 600, 400);
  game.sheep().restLength = 0;
  game.update();
  const Sheep& s = game.sheep();
  // The speeds come from the first two draws, x before y, each less one half: a draw of 0.75 gives
  // 0.25 pixels a tick, and one below 0.5 gives a negative speed.
  const float vx = static_cast<float>(game.nextRandom() - 0.5L);
  const float vy = static_cast<float>(game.nextRandom() - 0.5L);
  game.nextRandom();  // the length's draw
  EXPECT_EQ(s.walkVX, vx);
  EXPECT_EQ(s.walkVY, vy);
  EXPECT_EQ(s.walkStart, game.now());
  EXPECT_EQ(s.walkLength, 0.5f);
  // The next rest is timed from the start of the walk, not from its end. The sheep walks for the
  // first 0.5 of these 6 seconds and, if undisturbed, stands for the other 5.5.
  EXPECT_EQ(s.restStart, game.now());
  EXPECT_EQ(s.restLength, 6);
  // The first step is taken in the same update that draws the speeds.
  EXPECT_EQ(s.x, static_cast<float>(300 + static_cast<long double>(vx)));
  EXPECT_EQ(s.y, static_cast<float>(200 + static_cast<long double>(vy)));
  EXPECT_EQ(s.drawnX, s.x);
}

TEST(SheepWalk, ARunningWalkGoesOnWithItsSpeeds) {
  SheepGame game(300, 200, 600, 400);
  Sheep& s = game.sheep();
  s.walkStart = game.now();
  s.walkLength = 0.5f;
  s.walkVX = 0.25f;
  s.walkVY = -0.125f;
  game.update();
  EXPECT_EQ(s.x, 300.25f);
  EXPECT_EQ(s.y, 199.875f);
  EXPECT_EQ(s.walkVX, 0.25f);
  EXPECT_EQ(s.roaming, 1);
  EXPECT_EQ(game.nextRandom(), game.platform.randomFraction()) << "no draw was taken";
}

TEST(SheepWalk, AWalkEndingExactlyNowIsRunningAndOverSoANewOneStarts) {
  SheepGame game(300, 200, 600, 400);
  Sheep& s = game.sheep();
  // Half a second is a whole number of float steps at a clock near 43200, so the end of the walk
  // falls exactly on the present time. The assertion below confirms it.
  s.walkStart = game.now() - 0.5f;
  s.walkLength = 0.5f;
  ASSERT_EQ(static_cast<long double>(s.walkStart) + s.walkLength,
            static_cast<long double>(game.now()));
  s.walkVX = 0.25f;
  s.walkVY = 0.25f;
  game.update();
  // The rest has 100 seconds to go, so the sheep roams only because the walk still counts as
  // running at its last moment. The same moment counts as over, which is why the speeds are drawn
  // anew.
  EXPECT_EQ(s.roaming, 1);
  EXPECT_EQ(s.walkStart, game.now());
  EXPECT_EQ(s.walkVX, static_cast<float>(game.nextRandom() - 0.5L));
}

// One zero speed is enough: x still has 0.25 here, yet both speeds are replaced although the walk
// has half a second left.
TEST(SheepWalk, AZeroSpeedStartsANewWalk) {
  SheepGame game(300, 200, 600, 400);
  Sheep& s = game.sheep();
  s.walkStart = game.now();
  s.walkLength = 0.5f;
  s.walkVX = 0.25f;
  s.walkVY = 0;
  game.update();
  EXPECT_EQ(s.walkVX, static_cast<float>(game.nextRandom() - 0.5L));
}

TEST(SheepWalk, ARestingSheepStandsStillAndIsNotRedrawn) {
  SheepGame game(300, 200, 600, 400);
  game.sheep().walkVX = 0.3f;  // left over; a resting sheep's speeds are zeroed
  game.update();
  EXPECT_EQ(game.sheep().roaming, 0);
  EXPECT_EQ(game.sheep().walkVX, 0);
  EXPECT_EQ(game.sheep().x, 300);
  EXPECT_EQ(countColor(game.platform.screen(), 15, 297, 197, 302, 202), 0) << "not drawn";
}

TEST(SheepBounds, FieldEdgesHoldThePosition) {
  struct Case {
    float x, y, endX, endY;
    float dogX = 320, dogY = 240;
  };
  // The limits are 4 to 635 across and 4 to 475 down, both ends allowed. In the flee cases the two
  // pixel step from x 5 would reach 3 and ends on 4, and the one from y 474 would reach 476 and
  // ends on 475.
  for (const Case& c : {
           Case{3, 300, 4, 300},
           Case{636, 300, 635, 300},
           Case{300, 3, 300, 4},
           Case{300, 476, 300, 475},
           Case{4, 475, 4, 475},
           Case{635, 4, 635, 4},
           Case{3, 3, 4, 4},
           // A flee step that would leave the field ends on the limit as well.
           Case{5, 300, 4, 300, 15, 300},
           Case{300, 474, 300, 475, 300, 464},
       }) {
    SheepGame game(c.x, c.y, c.dogX, c.dogY);
    // The edge alone moves the sheep, or a flee step: a dog that only disturbs it shows nothing.
    const float d = std::hypot(c.x - c.dogX, c.y - c.dogY);
    // Rejects a case with the dog 30 to 50 pixels away, so a new row in the table can't mix in a
    // mere disturbance.
    ASSERT_TRUE(d < FLEE_RADIUS || d > CALM_RADIUS) << c.x << "," << c.y;
    game.update();
    EXPECT_EQ(game.sheep().x, c.endX) << c.x << "," << c.y;
    EXPECT_EQ(game.sheep().y, c.endY) << c.x << "," << c.y;
    EXPECT_EQ(game.sheep().drawnX, c.endX);
    EXPECT_EQ(game.sheep().drawnY, c.endY);
  }
}

TEST(SheepBounds, WallBandsPushAcrossToTheSideTheSheepStandsOn) {
  struct Case {
    float x, y, endX, endY;
  };
  // A sheep inside a band goes to the edge on its own side, and one exactly on the middle goes to
  // the higher coordinate: y 100 ends on 105, y 98 on 95. The edges themselves are outside. At the
  // corners the first push can take the sheep out of the other band: (187, 97) changes only y,
  // (187, 143) only x.
  for (const Case& c : {
           Case{200, 100, 200, 105},
           Case{200, 98, 200, 95},
           Case{200, 140, 200, 145},
           Case{190, 120, 195, 120},
           Case{188, 120, 185, 120},
           Case{185, 120, 185, 120},
           Case{220, 95, 220, 95},
           Case{220, 105, 220, 105},
           Case{255, 100, 255, 100},
           Case{192, 102, 195, 105},
           Case{192, 138, 195, 135},
           Case{187, 97, 187, 95},
           Case{187, 143, 185, 143},
       }) {
    SheepGame game(c.x, c.y, 500, 400);
    game.update();
    EXPECT_EQ(game.sheep().x, c.endX) << c.x << "," << c.y;
    EXPECT_EQ(game.sheep().y, c.endY) << c.x << "," << c.y;
  }
}

TEST(SheepBounds, FleeingIntoAWallStopsAtTheBandAndTheWallStaysWhole) {
  SheepGame game(220, 107, 220, 120);
  // The first step goes from 107 to 105, the edge of the band. Later steps would reach 103 and are
  // pushed back, and the dog, 15 pixels away, keeps the sheep fleeing throughout.
  for (int i = 0; i < 20; ++i) game.update();
  EXPECT_EQ(game.sheep().y, 105);
  for (int x = 190; x <= 250; ++x) EXPECT_EQ(game.platform.screen().pixel(x, 100), 7) << x;
}

TEST(SheepDrawing, MovingBlanksTheOldSquareAndPutsTheSheep) {
  SheepGame game(300, 200, 320, 200);
  Screen& screen = game.platform.screen();
  // The picture's corner lies 3 pixels left of and above the sheep's position. It is put here by
  // hand because the fixture does not draw it, and the update needs something to blank.
  screen.putImage(game.g.sheepImage, 297, 197);
  game.update();  // flees two pixels left
  EXPECT_EQ(game.sheep().x, 298);
  EXPECT_EQ(test::square(screen, 295, 197),
            (std::vector<std::string>{"......", "ff....", "ffffff", ".fffff", ".f...f", "......"}));
  // The new square covers columns 295 to 300, so 301 and 302 are clean only if the old square was
  // blanked.
  EXPECT_EQ(countColor(screen, 15, 301, 197, 302, 202), 0) << "the old square's right part";
}

TEST(SheepOrder, UpdatedInTheOrder1_5_4_2_3) {
  // All five disturbed in one tick: each takes one draw, in the order of the updates.
  test::StartedGame game;
  MemoryPlatform twin(test::settingsAt(43200));
  GameState scratch;
  startUp(scratch, twin);
  GameState& g = game.g;
  g.dog = Dog{400, 300, 400, 300, 0, 0, 0};
  // The distances are 40 four times and about 39.6 for (28, 28): within 50, so a rest length is
  // drawn, but not under 30, so no sheep flees.
  const float offsets[][2] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}, {28, 28}};
  for (std::size_t i = 0; i < 5; ++i) {
    Sheep& s = g.sheep[i];
    s = Sheep{};
    s.x = s.drawnX = 400 + offsets[i][0];
    s.y = s.drawnY = 300 + offsets[i][1];
  }
  runTick(g, game.platform);
  // The twin's values are handed out in the expected order. A sheep updated out of turn would hold
  // the length that belongs to another.
  for (const int k : {1, 5, 4, 2, 3}) {
    const float length =
        static_cast<float>(static_cast<long double>(twin.randomFraction()) * 15 + 5);
    EXPECT_EQ(g.sheep[static_cast<std::size_t>(k - 1)].restLength, length) << "sheep " << k;
  }
}

TEST(SheepStart, ThreeAndFourWalkAtOnceTheOthersRest) {
  test::StartedGame game(20000);
  GameState& g = game.g;
  g.dog = Dog{600, 20, 601, 20, 0, 0, 0};
  // Only the positions are replaced; the rest and walk times from start-up must stay, as they are
  // what this test is about. The sheep stand 80 apart, far from the dog.
  for (std::size_t i = 0; i < 5; ++i) {
    g.sheep[i].x = g.sheep[i].drawnX = 100 + 80 * static_cast<float>(i);
    g.sheep[i].y = g.sheep[i].drawnY = 400;
  }
  runTick(g, game.platform);
  for (std::size_t i = 0; i < 5; ++i) {
    const bool walker = i == 2 || i == 3;
    EXPECT_EQ(g.sheep[i].roaming, walker ? 1 : 0) << "sheep " << i + 1;
    EXPECT_EQ(g.sheep[i].walkVX != 0 || g.sheep[i].walkVY != 0, walker) << "sheep " << i + 1;
    if (walker) {
      EXPECT_EQ(g.sheep[i].walkLength, 0.5f) << "the long start walk is replaced";
    }
  }
}

TEST(SheepStart, AStartWalkExactlyFiftyFromTheDogStandsStill) {
  // Sheep 3 begins with its long start walk running, so it roams at once.
  test::StartedGame game(20000);
  GameState& g = game.g;
  for (std::size_t i = 0; i < 5; ++i) {
    g.sheep[i].x = g.sheep[i].drawnX = 100 + 80 * static_cast<float>(i);
    g.sheep[i].y = g.sheep[i].drawnY = 400;
  }
  Sheep& three = g.sheep[2];
  ASSERT_GT(static_cast<long double>(three.walkStart) + three.walkLength,
            game.platform.clockSeconds() + 1.0L);
  // Offsets of 30 and 40 put the dog exactly 50 from sheep 3, where a walk is no longer allowed.
  g.dog = Dog{three.x + 30, three.y - 40, three.x + 30, three.y - 40, 0, 0, 0};
  runTick(g, game.platform);
  EXPECT_EQ(three.roaming, 1);
  EXPECT_EQ(three.walkVX, 0);
  EXPECT_EQ(three.walkVY, 0);
  EXPECT_EQ(three.x, 260);
  EXPECT_EQ(three.y, 400);
  EXPECT_EQ(three.restStart, game.platform.clockSeconds()) << "disturbed";
  // Sheep 4 is 50 across and 40 down from the dog, about 64 pixels, so it is free to walk in the
  // same tick.
  EXPECT_TRUE(g.sheep[3].walkVX != 0 || g.sheep[3].walkVY != 0) << "sheep 4, farther off, walks";
}

}  // namespace
}  // namespace herd
