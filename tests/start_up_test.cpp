// Start-up: the four images, the placement of the dog and the sheep, the still pictures and
// the pen.
#include <gtest/gtest.h>

#include <cmath>

#include "game/constants.h"
#include "machine/clock_model.h"
#include "test_support.h"

namespace herd {
namespace {

using test::countColor;
using test::StartedGame;

// Turns an image into one string a row, so that a failed comparison prints as a picture. Any
// colour besides 0, 14 and 15 becomes '?', which matches none of the expected rows.
std::vector<std::string> rows(const Image& img) {
  std::vector<std::string> out;
  for (int y = 0; y < img.height; ++y) {
    std::string row;
    for (int x = 0; x < img.width; ++x) {
      const int v = img.at(x, y);
      row += v == 0 ? '.' : v == 14 ? 'Y' : v == 15 ? 'W' : '?';
    }
    out.push_back(row);
  }
  return out;
}

TEST(StartUpImages, PixelByPixel) {
  const StartedGame game;
  const GameState& g = game.g;
  using Rows = std::vector<std::string>;
  EXPECT_EQ(rows(g.blankImage), (Rows{"......", "......", "......", "......", "......", "......"}));
  EXPECT_EQ(rows(g.sheepImage), (Rows{"......", "WW....", "WWWWWW", ".WWWWW", ".W...W", "......"}));
  EXPECT_EQ(rows(g.dogLeftImage),
            (Rows{"......", "......", "YY....", ".YYYYY", ".Y...Y", "......"}));
  EXPECT_EQ(rows(g.dogRightImage),
            (Rows{"......", "......", "....YY", "YYYYY.", "Y...Y.", "......"}));
}

TEST(StartUpField, PenIsThreeGreyWallsOpenOnTheRight) {
  // The start time seeds the random placement, so each value gives a different layout around the
  // same pen.
  for (const double start : {43200.0, 0.0, 1234.5, 86399.0, 61000.25}) {
    const StartedGame game(start);
    const Screen& s = game.platform.screen();
    for (int x = 190; x <= 250; ++x) {
      EXPECT_EQ(s.pixel(x, 100), 7) << x;
      EXPECT_EQ(s.pixel(x, 140), 7) << x;
    }
    for (int y = 100; y <= 140; ++y) EXPECT_EQ(s.pixel(190, y), 7) << y;
    EXPECT_EQ(countColor(s, 7, 250, 101, 250, 139), 0) << "open side";
    // The top and bottom walls have 61 pixels each, corners included, which leaves 39 for the left
    // wall between them.
    EXPECT_EQ(countColor(s, 7), 61 + 61 + 39) << "nothing else is grey";
    EXPECT_EQ(countColor(s, 14), 0) << "the dog is not drawn before the first tick";
    // Grey, white and black together fill the screen, so no other colour can be present.
    EXPECT_EQ(countColor(s, 7) + countColor(s, 15) + countColor(s, 0), 640 * 480);
    EXPECT_EQ(s.color(), 7) << "grey stays the colour for the report";
  }
}

TEST(StartUpPlacement, RangesAndStartValues) {
  for (int i = 0; i < 300; ++i) {
    // The factor spreads the 300 starts over almost a whole day, up to about 85850 s.
    StartedGame game(i * 287.123);
    const GameState& g = game.g;
    const auto whole = [](float v) { return v == std::floor(v); };
    EXPECT_TRUE(whole(g.dog.x) && whole(g.dog.y));
    EXPECT_GE(g.dog.x, 3);
    EXPECT_LE(g.dog.x, 636);
    EXPECT_GE(g.dog.y, 3);
    EXPECT_LE(g.dog.y, 476);
    // The dog has no picture on the screen yet and its drawnX starts one off x, unlike the sheep,
    // whose drawn place equals their position.
    EXPECT_EQ(g.dog.drawnX, g.dog.x + 1);
    EXPECT_EQ(g.dog.drawnY, g.dog.y);
    EXPECT_EQ(g.dog.vx, 0);
    EXPECT_EQ(g.dog.facing, 0);
    EXPECT_EQ(g.startTime, game.platform.clockSeconds());
    EXPECT_EQ(g.lastTickTime, g.startTime);
    EXPECT_TRUE(g.keyText.empty());
    for (int k = 1; k <= 5; ++k) {
      const Sheep& s = g.sheep[static_cast<std::size_t>(k - 1)];
      EXPECT_TRUE(whole(s.x) && whole(s.y));
      EXPECT_GE(s.x, 3);
      EXPECT_LE(s.x, 636);
      EXPECT_GE(s.y, 3);
      EXPECT_LE(s.y, 476);
      EXPECT_EQ(s.drawnX, s.x);
      EXPECT_EQ(s.drawnY, s.y);
      // Sheep count from 1 here: 3 and 4 start out walking, the others resting. Only the timer of
      // the current state is set; the other start and length stay 0.
      const bool walker = k == 3 || k == 4;
      const float length = walker ? s.walkLength : s.restLength;
      EXPECT_GE(length, 5);
      EXPECT_LE(length, 20);
      EXPECT_EQ(walker ? s.walkStart : s.restStart, g.startTime);
      EXPECT_EQ(walker ? s.restStart : s.walkStart, 0);
      EXPECT_EQ(walker ? s.restLength : s.walkLength, 0);
      EXPECT_EQ(s.roaming, 0);
      EXPECT_EQ(s.walkVX, 0);
    }
  }
}

TEST(StartUpPlacement, TwentyOneDrawsInTheirOrder) {
  int stillChecked = 0;
  for (const double start : {30303.03, 7.77, 55555.5, 81234.0, 4242.42}) {
    StartedGame game(start);
    const GameState& g = game.g;
    Random r;
    // Replays start-up's draws from the same seed: 2 for the dog, 3 for each of five sheep and 2
    // for each still picture, 21 in all. Adding, dropping or swapping a draw in start-up shifts
    // the values after it and fails this test.
    r.seed(clockReading(static_cast<std::int64_t>(start * 1e6)));
    const auto coordinate = [&](float span) { return std::floor(r.fraction() * span); };
    // A fraction below 1 gives 0 to 633 after floor, so x runs from 3 to 636.
    EXPECT_EQ(g.dog.x, coordinate(634) + 3);
    EXPECT_EQ(g.dog.y, coordinate(474) + 3);
    for (const Sheep& s : g.sheep) {
      EXPECT_EQ(s.x, coordinate(634) + 3);
      EXPECT_EQ(s.y, coordinate(474) + 3);
      const float length = static_cast<float>(static_cast<long double>(r.fraction()) * 15 + 5);
      // One of the two lengths is 0, so the sum is the drawn length whether the sheep rests or
      // walks.
      EXPECT_EQ(s.restLength + s.walkLength, length);
    }
    // The still pictures: corners used as drawn, with no offset and no PLACE_MIN.
    for (int i = 0; i < 2; ++i) {
      // Declarators are evaluated left to right, so x is drawn before y; as two arguments of one
      // call their order would not be fixed.
      const float cx = coordinate(634), cy = coordinate(474);
      // A six-pixel picture whose left is at 184 ends at 189, just before the wall at 190.
      // Pictures that might touch the pen are skipped, as are those overlapping a sheep, whose
      // picture starts 3 pixels up and left of its position.
      bool clear = !(cx > 184 && cx < 256 && cy > 94 && cy < 146);
      for (const Sheep& s : g.sheep)
        clear = clear && (std::fabs(s.x - 3 - cx) >= 6 || std::fabs(s.y - 3 - cy) >= 6);
      if (!clear) continue;
      EXPECT_EQ(
          test::square(game.platform.screen(), static_cast<int>(cx), static_cast<int>(cy)),
          (std::vector<std::string>{"......", "ff....", "ffffff", ".fffff", ".f...f", "......"}))
          << start;
      ++stillChecked;
    }
  }
  // Guards against a pass in which every picture was skipped.
  EXPECT_GT(stillChecked, 0);
}

TEST(StartUpPlacement, SevenWhitePicturesDrawnInOrder) {
  // A start time whose pictures overlap neither each other nor the pen: 7 × 15 white pixels.
  int checked = 0;
  for (int i = 0; i < 50 && checked < 5; ++i) {
    const StartedGame game(1000 + i * 1111.1);
    const GameState& g = game.g;
    bool apart = true;
    for (std::size_t a = 0; a < 5; ++a)
      for (std::size_t b = a + 1; b < 5; ++b)
        apart = apart && (std::fabs(g.sheep[a].x - g.sheep[b].x) > 8 ||
                          std::fabs(g.sheep[a].y - g.sheep[b].y) > 8);
    const int white = countColor(game.platform.screen(), 15);
    // One picture has 2 + 6 + 5 + 2 = 15 white pixels. The distances cover only the sheep; the
    // full count also rules out overlaps with the two still pictures and the pen.
    if (apart && white == 7 * 15) {
      for (const Sheep& sh : g.sheep) {
        EXPECT_EQ(
            test::square(game.platform.screen(), static_cast<int>(sh.x) - 3,
                         static_cast<int>(sh.y) - 3),
            (std::vector<std::string>{"......", "ff....", "ffffff", ".fffff", ".f...f", "......"}));
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace herd
