/*
 * Shows a pause in both picture and title, and rounds fractional waits up for SDL.
 */
#include "platform/sdl/sdl_window_host.h"

#include <cmath>

namespace herd {

void SdlWindowHost::showPaused(bool paused, const char* title) {
  presenter_.setPaused(paused);
  setTitle(title);
}

int sdlWaitMillis(double millis) {
  return static_cast<int>(std::ceil(millis)) + 1;
}

}  // namespace herd
