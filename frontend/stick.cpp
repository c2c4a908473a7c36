/*
 * Uses two thresholds, so 0.4 keeps a held side but starts none.
 */
#include "frontend/stick.h"

namespace herd {

int stickSide(int held, double value) {
  if (held != 0 && value * held >= kStickReleaseUnder) return held;
  if (value > kStickPressPast) return 1;
  if (value < -kStickPressPast) return -1;
  return 0;
}

}  // namespace herd
