#pragma once
#include <SDL2/SDL.h>

namespace herd {

// The size the X server gives the window, in pixels. SDL takes full screen for granted once it
// has asked for it, but without a window manager nobody grants it and the window keeps its
// size; what SDL then reports is the screen's. False where the window is not an X window.
bool x11WindowSize(SDL_Window* window, int& width, int& height);

}  // namespace herd
