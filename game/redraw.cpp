/*
 * Keeps an object's picture in step with its position, which is shifted by SPRITE_OFFSET to get
 * the image's corner.
 */
#include "game/redraw.h"

#include "game/arithmetic.h"
#include "game/constants.h"

namespace herd {

namespace {

float corner(float v) {
  return static_cast<float>(static_cast<Wide>(v) + SPRITE_OFFSET);
}

}  // namespace

bool redrawIfMoved(Platform& p, const Image& blank, const Image& image, float x, float y,
                   float& drawnX, float& drawnY) {
  const bool moved = y != drawnY || x != drawnX;
  if (moved) {
    // Blanked first: the two places can overlap, and blanking last would wipe part of the new
    // picture.
    p.putImage(blank, corner(drawnX), corner(drawnY));
    p.putImage(image, corner(x), corner(y));
  }
  drawnX = x;
  drawnY = y;
  return moved;
}

}  // namespace herd
