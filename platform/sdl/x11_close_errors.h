#pragma once
#include <SDL2/SDL.h>

namespace herd {

// While SDL waits for events it asks the X server, on a second connection of its own, to send
// a wake-up to the game's window each time an event arrives. The last one, sent for the event
// that ends the game, can reach the server after the window is gone: the server answers
// BadWindow, and Xlib's default handler ends the process with exit code 1 when SDL closes that
// connection. That one error is dropped; every other X error goes on to the handler before.

// What an X error names, as far as telling that one apart goes.
struct XErrorFacts {
  int errorCode;
  int requestCode;
  unsigned long resource;
};

// The error that the window's own wake-up leaves once the window is gone; 0 is no window.
bool isLeftByClose(const XErrorFacts& error, unsigned long goneWindow);

// Holds the X error handler for as long as SDL's video runs. Made before SDL starts, so that
// SDL's own handler, which passes errors on to the one it found, passes them to this one.
class X11CloseErrors {
 public:
  X11CloseErrors();
  ~X11CloseErrors();
  X11CloseErrors(const X11CloseErrors&) = delete;
  X11CloseErrors& operator=(const X11CloseErrors&) = delete;

  // The window is about to be destroyed: from now on its wake-ups may fail.
  static void windowGoing(SDL_Window* window);
  static void windowGoing(unsigned long xWindow);
};

}  // namespace herd
