/*
 * Expands a table of palette indexes into a temporary 32-bit surface and gives it to SDL as the
 * window's icon.
 */
#include "platform/sdl/sdl_window_icon.h"

#include "machine/screen.h"
#include "platform/sdl/window_icon_pixels.h"

namespace herd {

void showWindowIcon(SDL_Window* window) {
  const WindowIconPixels& icon = kWindowIconPixels;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, icon.size, icon.size, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  for (int y = 0; y < icon.size; ++y) {
    // Rows are stepped by pitch, in bytes, since a surface's rows may be padded.
    auto* row =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < icon.size; ++x)
      row[x] = 0xFF000000u | kPalette[icon.indexes[y * icon.size + x]];
  }
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace herd
