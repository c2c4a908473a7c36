// The flee direction: a fraction of a right angle per axis, pointing from the sheep to the dog.
#include <gtest/gtest.h>

#include <cmath>

#include "game/flee_direction.h"

namespace herd {
namespace {

// Each test turns a dog and a sheep position into this pair through flee(), then checks table
// values, properties over a grid, or an edge case.
struct Direction {
  float dx, dy;
};

// A fresh GameState for each call keeps one result from leaking into the next.
Direction flee(float dogX, float dogY, float probeX, float probeY) {
  GameState g;
  g.dog.x = dogX;
  g.dog.y = dogY;
  g.fleeProbeX = probeX;
  g.fleeProbeY = probeY;
  fleeDirection(g);
  return {g.fleeDX, g.fleeDY};
}

TEST(FleeDirection, TableOfOffsets) {
  // Equal offsets give atan(1), a quarter of pi, over half of 3.141592: about 0.5000001, which the
  // diagonal rows must match exactly.
  const float half = static_cast<float>(std::atan(1.0L) * 2 / static_cast<long double>(3.141592f));
  struct Case {
    float offX, offY;  // dog minus sheep
    float dx, dy;
    float tolerance;
  };
  for (const Case& c : {
           Case{10, 0, 1, 0, 0},
           Case{-10, 0, -1, 0, 0},
           Case{0, 10, 0, 1, 0},
           Case{0, -10, 0, -1, 0},
           Case{10, 10, half, half, 0},
           Case{10, -10, half, -half, 0},
           Case{-10, -10, -half, -half, 0},
           Case{10, 5, 0.7048327f, 0.2951672f, 1e-6f},
           Case{-3, 7, -0.2577622f, 0.7422380f, 1e-6f},
       }) {
    const Direction d = flee(300 + c.offX, 200 + c.offY, 300, 200);
    EXPECT_NEAR(d.dx, c.dx, c.tolerance) << c.offX << "," << c.offY;
    EXPECT_NEAR(d.dy, c.dy, c.tolerance) << c.offX << "," << c.offY;
  }
  EXPECT_GT(half, 0.5f) << "PI is a little below pi";
}

TEST(FleeDirection, MagnitudesAddUpToOneAndDependOnlyOnTheRatio) {
  // Neither offset lands on 0: ox steps from -1 to 2.5, oy from -1.5 to 1.25.
  for (float ox = -29; ox <= 29; ox += 3.5f) {
    for (float oy = -29; oy <= 29; oy += 2.75f) {
      const Direction d = flee(320 + ox, 240 + oy, 320, 240);
      ASSERT_TRUE(std::isfinite(d.dx) && std::isfinite(d.dy));
      EXPECT_NEAR(std::fabs(d.dx) + std::fabs(d.dy), 1, 2e-6) << ox << "," << oy;
      // Four times these offsets is still exact in float, so the ratio is identical and exact
      // equality can be asked.
      const Direction far = flee(320 + 4 * ox, 240 + 4 * oy, 320, 240);
      EXPECT_EQ(far.dx, d.dx);
      EXPECT_EQ(far.dy, d.dy);
    }
  }
  const Direction one = flee(301, 201, 300, 200), twenty = flee(320, 220, 300, 200);
  EXPECT_EQ(one.dx, twenty.dx);
  EXPECT_EQ(one.dy, twenty.dy);
}

TEST(FleeDirection, AHairAboveOneForATinyCrossOffset) {
  // The cross offset is one float step above 1, about 1.2e-7, so the angle is nearly pi/2 and the
  // fraction about 1.0000002.
  const Direction d = flee(600, 1.0000001f, 0, 1);
  EXPECT_GT(d.dx, 1.0f);
  EXPECT_LT(d.dx, 1.000001f);
}

TEST(FleeDirection, DogOnTheSheepGivesNoDirection) {
  // A NaN from 0/0 would fail both comparisons.
  const Direction d = flee(123.5f, 77.25f, 123.5f, 77.25f);
  EXPECT_EQ(d.dx, 0);
  EXPECT_EQ(d.dy, 0);
}

}  // namespace
}  // namespace herd
