#pragma once
#include <SDL2/SDL.h>

namespace herd {

// When an event comes in while SDL waits for one, SDL sends a wake-up to the game's window on
// a second X connection of its own. The wake-up for the event that ends the game (a close, Esc,
// "z") can reach the server after the window is destroyed on the first connection: the server
// answers BadWindow, and when SDL closes the second connection at the end Xlib's default
// handler prints it and ends the process with exit code 1. That one error is dropped; every
// other X error goes on to the handler that was there before.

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
