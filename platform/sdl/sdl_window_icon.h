#pragma once
#include <SDL2/SDL.h>

namespace herd {

// Gives the window the game's icon, the one the desktop shows for it. A window that cannot
// have it plays on without.
void showWindowIcon(SDL_Window* window);

}  // namespace herd
