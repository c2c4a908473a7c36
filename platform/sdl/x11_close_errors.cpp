/*
 * Puts an Xlib error handler in front of the previous one, to swallow a single kind of error and
 * forward the rest. The constructor clears the noted window and saves the old handler; windowGoing
 * must then note the X window's id before the window is destroyed, since onXError compares each
 * error with that id. Without HERD_HAVE_X11 all of it does nothing.
 */
#include "platform/sdl/x11_close_errors.h"

#ifdef HERD_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#endif

namespace herd {

bool isLeftByClose(const XErrorFacts& error, unsigned long goneWindow) {
#ifdef HERD_HAVE_X11
  return goneWindow != 0 && error.errorCode == BadWindow && error.requestCode == X_SendEvent &&
         error.resource == goneWindow;
#else
  (void)error;
  (void)goneWindow;
  return false;
#endif
}

#ifdef HERD_HAVE_X11

namespace {

// Xlib takes a plain function, so what it needs lives here; one window, one handler.
std::atomic<unsigned long> goneWindow{0};
XErrorHandler before = nullptr;

int onXError(Display* display, XErrorEvent* event) {
  const XErrorFacts facts{event->error_code, event->request_code, event->resourceid};
  // Xlib ignores the value returned; it is returning at all that lets the process go on.
  if (isLeftByClose(facts, goneWindow.load())) return 0;
  return before ? before(display, event) : 0;
}

}  // namespace

X11CloseErrors::X11CloseErrors() {
  goneWindow = 0;
  before = XSetErrorHandler(onXError);
}

X11CloseErrors::~X11CloseErrors() {
  // The old handler goes back first: with before already null, onXError would drop errors meant
  // for it.
  XSetErrorHandler(before);
  before = nullptr;
  goneWindow = 0;
}

void X11CloseErrors::windowGoing(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    windowGoing(info.info.x11.window);
}

void X11CloseErrors::windowGoing(unsigned long xWindow) {
  goneWindow = xWindow;
}

#else

X11CloseErrors::X11CloseErrors() = default;
X11CloseErrors::~X11CloseErrors() = default;
void X11CloseErrors::windowGoing(SDL_Window*) {}
void X11CloseErrors::windowGoing(unsigned long) {}

#endif

}  // namespace herd
