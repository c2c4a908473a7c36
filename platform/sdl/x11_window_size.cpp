/*
 * Asks the X server for the window's attributes, a round trip, rather than taking the size SDL
 * keeps; on failure width and height stay untouched.
 */
#include "platform/sdl/x11_window_size.h"

#ifdef HERD_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace herd {

bool x11WindowSize(SDL_Window* window, int& width, int& height) {
#ifdef HERD_HAVE_X11
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's version filled in beforehand.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
  width = a.width;
  height = a.height;
  return true;
#else
  (void)window;
  (void)width;
  (void)height;
  return false;
#endif
}

}  // namespace herd
