#pragma once
#include <deque>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_video.h"

namespace herd {

// The platform of a real window: the screen shown scaled in an SDL window, keys from its
// keyboard, the time of day from the launch clock. Closing the window, or SIGINT or SIGTERM,
// ends the run as EndHow::Closed.
class SdlPlatform : public Platform {
 public:
  // Opens the window; throws SdlError when there is no display or SDL cannot start.
  explicit SdlPlatform(const LaunchClock& clock = LaunchClock());

  // Shows the screen's changes, then hands over the oldest key. With none waiting it sleeps
  // until a key comes or the clock steps, whichever is first.
  std::string pollKey() override;
  float clockSeconds() override { return clock_.seconds(); }

  SDL_Window* window() const { return window_.get(); }
  const SdlPresenter& presenter() const { return presenter_; }

 private:
  void handle(const SDL_Event& event);
  void takeWaitingEvents();
  void waitForKeyOrStep();

  LaunchClock clock_;
  SdlVideo video_;
  SdlWindow window_;
  SdlPresenter presenter_;
  std::deque<std::string> keys_;
};

}  // namespace herd
