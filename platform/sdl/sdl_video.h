#pragma once
#include <SDL2/SDL.h>

#include <stdexcept>

#include "platform/sdl/x11_close_errors.h"

namespace herd {

// SDL could not start or open the window; what() is one line saying what failed and why.
class SdlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SDL's video, started on a real display. With no display reachable SDL would quietly fall
// back to a driver that shows nothing and takes no keys; such a driver is used only when
// SDL_VIDEODRIVER asks for it.
class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

 private:
  X11CloseErrors closeErrors_;  // before SDL starts, after it ends
};

// The game's window, at the largest whole scale that fits the desktop.
class SdlWindow {
 public:
  SdlWindow();
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* get() const { return window_; }
  // Desktop full screen on and off; the display's mode never changes.
  void toggleFullScreen();

 private:
  SDL_Window* window_ = nullptr;
};

// The scale a new window opens at on a desktop with this much usable room: the largest whole
// factor that leaves space for the window's frame and the desktop's panels, at least 1.
int initialScale(int usableWidth, int usableHeight);

}  // namespace herd
