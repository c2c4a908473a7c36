/*
 * Advances the game by one step and moves the dog. The pen is counted before anything moves, so a
 * tick that brings the last sheep in ends the game only at the next tick. The dog moves before the
 * sheep, so they react to its new place.
 */
#include "game/tick.h"

#include "game/constants.h"
#include "game/keep_out.h"
#include "game/redraw.h"
#include "game/report.h"
#include "game/sheep.h"

namespace herd {

float countPenned(const GameState& g) {
  float count = 0;
  for (const Sheep& s : g.sheep) {
    if (PEN_LEFT < s.x && s.x < PEN_RIGHT && PEN_TOP < s.y && s.y < PEN_BOTTOM) count += 1;
  }
  return count;
}

void runTick(GameState& g, Platform& p) {
  g.pennedCount = countPenned(g);
  if (g.pennedCount >= SHEEP_COUNT) endOfGame(g, p, EndHow::Penned);

  g.lastTickTime = p.clockSeconds();
  updateDog(g, p);
  // Sheep take random draws as they are updated, so another order would hand them different walks
  // and rests.
  for (const int k : {1, 5, 4, 2, 3}) updateSheep(g, p, g.sheep[static_cast<std::size_t>(k - 1)]);
}

namespace {

// Every edge clamp stops the dog on both axes.
void clampDog(Dog& d, float& v, float limit) {
  v = limit;
  d.vy = 0;
  d.vx = 0;
}

}  // namespace

void updateDog(GameState& g, Platform& p) {
  Dog& d = g.dog;
  // The dog's values are multiples of 0.5, so these sums are exact.
  d.x = d.x + d.vx;
  d.y = d.y + d.vy;

  if (d.y > DOG_MAX_Y) clampDog(d, d.y, DOG_MAX_Y);
  if (d.y < DOG_MIN) clampDog(d, d.y, DOG_MIN);
  if (d.x > DOG_MAX_X) clampDog(d, d.x, DOG_MAX_X);
  if (d.x < DOG_MIN) clampDog(d, d.x, DOG_MIN);

  if (pushOutOfWalls(d.x, d.y, DOG_WALL_MARGIN)) {
    d.vx = 0;
    d.vy = 0;
  }

  // Facing is stored only with a redraw, so it matches the image shown; vx of 0 keeps the old
  // side.
  float facing = d.facing;
  if (d.vx > 0) facing = 2;
  if (d.vx < 0) facing = 1;
  const Image& image = facing == 2 ? g.dogRightImage : g.dogLeftImage;
  if (redrawIfMoved(p, g.blankImage, image, d.x, d.y, d.drawnX, d.drawnY)) d.facing = facing;
}

}  // namespace herd
