/*
 * Moves a sheep through one tick: position first, then the field and wall limits, then the
 * picture. The timers, speeds and roaming flag in Sheep carry its state between ticks, while the
 * distance to the dog decides whether it flees, stays or may walk.
 */
#include "game/sheep.h"

#include "game/arithmetic.h"
#include "game/constants.h"
#include "game/flee_direction.h"
#include "game/keep_out.h"
#include "game/redraw.h"

namespace herd {

namespace {

// Distance to the dog, formed afresh each time and never rounded to single.
Wide distanceToDog(const GameState& g, const Sheep& s) {
  return squareRoot(power(static_cast<Wide>(g.dog.x) - s.x, 2) +
                    power(static_cast<Wide>(g.dog.y) - s.y, 2));
}

Wide endOf(float start, float length) {
  return static_cast<Wide>(start) + length;
}

Wide now(Platform& p) {
  return p.clockSeconds();
}

// The point goes in and the direction comes back through g, so the probe must be set before
// fleeDirection is called.
void flee(GameState& g, Sheep& s) {
  g.fleeProbeX = s.x;
  g.fleeProbeY = s.y;
  fleeDirection(g);
  s.y = static_cast<float>(s.y - static_cast<Wide>(g.fleeDY) * FLEE_STEP);
  s.x = static_cast<float>(s.x - static_cast<Wide>(g.fleeDX) * FLEE_STEP);
}

// A fresh rest of 5 to 20 seconds from now.
void restartRest(Sheep& s, Platform& p) {
  s.restStart = p.clockSeconds();
  s.restLength = static_cast<float>(static_cast<Wide>(p.randomFraction()) * REST_SPREAD + REST_MIN);
}

void walk(Sheep& s, Platform& p) {
  // Renewed on every walking tick, so the rest counts from the last step of the walk.
  s.restStart = p.clockSeconds();
  s.restLength = REST_AFTER_WALK;
  if (endOf(s.walkStart, s.walkLength) <= now(p)) {
    s.walkVX = 0;
    s.walkVY = 0;
  }
  // Also true after an expired walk or a calm spell: both zero the speeds, which makes a new
  // direction be drawn here.
  if (s.walkVX == 0 || s.walkVY == 0) {
    s.walkVX = static_cast<float>(static_cast<Wide>(p.randomFraction()) - 0.5L);
    s.walkVY = static_cast<float>(static_cast<Wide>(p.randomFraction()) - 0.5L);
    s.walkStart = p.clockSeconds();
    // For a fraction below 1 the floor is 0 and the length is WALK_LENGTH_BASE, but the draw still
    // uses up a random number.
    s.walkLength = static_cast<float>(floorValue(static_cast<Wide>(p.randomFraction()) * 1) +
                                      WALK_LENGTH_BASE);
  }
  s.y = static_cast<float>(static_cast<Wide>(s.y) + s.walkVY);
  s.x = static_cast<float>(static_cast<Wide>(s.x) + s.walkVX);
}

void holdInField(Sheep& s) {
  if (s.y > SHEEP_MAX_Y) s.y = SHEEP_MAX_Y;
  if (s.y < SHEEP_MIN) s.y = SHEEP_MIN;
  if (s.x > SHEEP_MAX_X) s.x = SHEEP_MAX_X;
  if (s.x < SHEEP_MIN) s.x = SHEEP_MIN;
}

}  // namespace

void updateSheep(GameState& g, Platform& p, Sheep& s) {
  if (distanceToDog(g, s) < FLEE_RADIUS) flee(g, s);

  // Measured again because flee may have moved the sheep. Inside the radius the rest restarts each
  // tick, so it cannot run out while the dog stays near.
  if (distanceToDog(g, s) <= CALM_RADIUS) restartRest(s, p);

  // Both readings are taken, one after the other.
  const bool walkRunning = now(p) <= endOf(s.walkStart, s.walkLength);
  const bool restOver = now(p) >= endOf(s.restStart, s.restLength);
  s.roaming = walkRunning || restOver ? 1 : 0;

  if (distanceToDog(g, s) > CALM_RADIUS && s.roaming == 1) {
    walk(s, p);
  } else {
    s.walkVX = 0;
    s.walkVY = 0;
  }

  holdInField(s);
  pushOutOfWalls(s.x, s.y, SHEEP_WALL_MARGIN);
  redrawIfMoved(p, g.blankImage, g.sheepImage, s.x, s.y, s.drawnX, s.drawnY);
}

}  // namespace herd
