#pragma once
#include <SDL.h>

#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_video.h"

namespace herd {

// What an event meant to the window itself, the same whatever plays in it.
enum class WindowEvent {
  None,     // not the window's: the platform looks at it
  Handled,  // shown again, or full screen switched
  Closing,  // the window was closed, or the process asked to stop
};

// Repaints what the window lost, switches full screen on Alt+Enter or F11 (once a press), and
// says when the player closes the window.
WindowEvent handleWindowEvent(const SDL_Event& event, SdlWindow& window, SdlPresenter& presenter);

}  // namespace herd
