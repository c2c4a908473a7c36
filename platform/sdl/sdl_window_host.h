#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

#include "machine/screen.h"
#include "platform/sdl/sdl_event_wait.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window_events.h"

namespace herd {

// The window a game or a replay is shown in: SDL's video, the window, the presenter that shows
// the screen in it and the wait for the window's events. The game's input (sdl_window_input.h)
// and a replay's (sdl_paced_replay.h) show the screen and wait on it.
class SdlWindowHost {
 public:
  // Opens the window; throws SdlError when there is no display or SDL cannot start.
  SdlWindowHost() : presenter_(window_.get()), events_(window_.get()) {}

  // Shows the screen's changes since the last call.
  void show(Screen& screen) { presenter_.present(screen); }
  // Shows the screen again where the window lost it meanwhile (exposed, resized).
  void repaintIfDue(Screen& screen) {
    if (presenter_.repaintDue()) presenter_.present(screen);
  }

  // Waits at most `millis` (-1: no limit) for an event and takes it (sdl_event_wait.h).
  bool wait(SDL_Event& event, int millis, int padLookMillis = 0) {
    return events_.wait(event, millis, padLookMillis);
  }
  // What the event means to the window itself: repainted, full screen switched, closing.
  WindowEvent handle(const SDL_Event& event) {
    return handleWindowEvent(event, window_, presenter_);
  }
  // The field dimmed with "Paused" over it, or not, and the title that says so.
  void showPaused(bool paused, const char* title);
  void setTitle(const char* title) { SDL_SetWindowTitle(window_.get(), title); }

  SDL_Window* window() const { return window_.get(); }
  const SdlPresenter& presenter() const { return presenter_; }

 private:
  SdlVideo video_;
  SdlWindow window_;
  SdlPresenter presenter_;
  SdlEventWait events_;
};

// How long SDL is to wait for a moment `millis` ahead: SDL counts whole milliseconds and may
// wake up to one early, so one more keeps it to a single wait.
int sdlWaitMillis(double millis);

}  // namespace herd
