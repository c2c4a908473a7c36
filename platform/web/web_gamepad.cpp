// The page's gamepads by the window's own rules: web/gamepad.js hands over each raw button
// index of the standard mapping and each raw axis value, and takes back the key's name.
#include <emscripten.h>

#include "frontend/gamepad_map.h"
#include "frontend/stick.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int herd_stick_side(int held, double value) {
  return herd::stickSide(held, value);
}

// The name the page sends for the button at `index` ("Space", "I", "Pause"), or "" for a
// button that does nothing.
EMSCRIPTEN_KEEPALIVE const char* herd_pad_button_key(int index) {
  const auto control = herd::padControlAtStandardButton(index);
  return control ? herd::padMapping(*control).key : "";
}

// The name for the left stick held to `side` (-1 or +1) on its vertical axis or not.
EMSCRIPTEN_KEEPALIVE const char* herd_pad_stick_key(int vertical, int side) {
  return herd::padMapping(herd::padControlOfStick(vertical != 0, side)).key;
}
}
