#include "platform/sdl/sdl_window_events.h"

#include "platform/sdl/sdl_keyboard.h"

namespace herd {

WindowEvent handleWindowEvent(const SDL_Event& event, SdlWindow& window, SdlPresenter& presenter) {
  switch (event.type) {
    case SDL_QUIT:
      return WindowEvent::Closing;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return WindowEvent::Closing;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          presenter.repaintAll();
          return WindowEvent::Handled;
        default:
          return WindowEvent::Handled;
      }
    case SDL_KEYDOWN:
      if (!isFullScreenToggle(event.key.keysym)) return WindowEvent::None;
      // Held down, it would flicker between the two.
      if (!event.key.repeat) {
        window.toggleFullScreen();
        // Without a window manager nothing changes and no event says so.
        presenter.repaintAll();
      }
      return WindowEvent::Handled;
    default:
      return WindowEvent::None;
  }
}

}  // namespace herd
