#pragma once

#include "machine/screen.h"

namespace herd {

// The display seam of a front end: it shows what changed on the machine's screen, once a pass,
// before the pass is taken from the input (input.h).
class Display {
 public:
  virtual ~Display() = default;

  // Shows the screen's changes since the last call.
  virtual void show(Screen& screen) = 0;
};

}  // namespace herd
