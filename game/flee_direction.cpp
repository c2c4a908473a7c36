#include "game/flee_direction.h"

#include "game/arithmetic.h"
#include "game/constants.h"

namespace herd {

namespace {

// The sign of an offset along the other axis's zero: +1 or -1, and 0 for the dog right on the
// sheep, where the quotient has no value.
Wide unitOf(Wide offset) {
  return offset == 0 ? 0 : offset / std::fabs(offset);
}

Wide toFraction(Wide angle) {
  return angle * 2 / static_cast<Wide>(PI);
}

}  // namespace

void fleeDirection(GameState& g) {
  const Wide dogX = g.dog.x, dogY = g.dog.y, probeX = g.fleeProbeX, probeY = g.fleeProbeY;

  if (dogX - probeX < 0) {
    g.fleeDY = static_cast<float>(toFraction(arcTangent((probeY - dogY) / (dogX - probeX))));
  }
  if (dogX - probeX > 0) {
    g.fleeDY = static_cast<float>(toFraction(arcTangent((dogY - probeY) / (dogX - probeX))));
  }
  if (dogX - probeX == 0) g.fleeDY = static_cast<float>(unitOf(dogY - probeY));

  if (dogY - probeY < 0) {
    g.fleeDX = static_cast<float>(toFraction(arcTangent((probeX - dogX) / (dogY - probeY))));
  }
  if (dogY - probeY > 0) {
    g.fleeDX = static_cast<float>(toFraction(arcTangent((dogX - probeX) / (dogY - probeY))));
  }
  if (dogY - probeY == 0) g.fleeDX = static_cast<float>(unitOf(dogX - probeX));
}

}  // namespace herd
