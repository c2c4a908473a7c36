#pragma once
#include "game/arithmetic.h"
#include "game/constants.h"

namespace herd {

// The three pen walls, each widened by a margin into an open band that an animal is pushed out
// of, across the wall, to the side it stands on (a point on the line goes to the greater side).
// The bands are tested in this order: top, left, bottom. Reports whether any band pushed.
inline bool pushOutOfWalls(float& x, float& y, float margin) {
  bool pushed = false;
  const auto inside = [&](float x0, float x1, float y0, float y1) {
    return x0 - margin < x && x < x1 + margin && y0 - margin < y && y < y1 + margin;
  };
  const auto across = [&](float& v, float line) {
    v = v < line ? line - margin : line + margin;
    pushed = true;
  };
  if (inside(PEN_LEFT, PEN_RIGHT, PEN_TOP, PEN_TOP)) across(y, PEN_TOP);
  if (inside(PEN_LEFT, PEN_LEFT, PEN_TOP, PEN_BOTTOM)) across(x, PEN_LEFT);
  if (inside(PEN_LEFT, PEN_RIGHT, PEN_BOTTOM, PEN_BOTTOM)) across(y, PEN_BOTTOM);
  return pushed;
}

}  // namespace herd
