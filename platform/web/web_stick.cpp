// The stick rule for the page's gamepads (web/gamepad.js hands it the raw axis values), the
// same the window uses.
#include <emscripten.h>

#include "platform/stick.h"

extern "C" EMSCRIPTEN_KEEPALIVE int herd_stick_side(int held, double value) {
  return herd::stickSide(held, value);
}
