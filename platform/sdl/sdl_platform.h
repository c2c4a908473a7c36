#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/launch_clock.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_video.h"

namespace herd {

// The platform of a real window: the screen shown scaled in an SDL window, keys from its
// keyboard, the time of day from the launch clock, which starts once the window is open.
// Closing the window, or SIGINT or SIGTERM, ends the run as EndHow::Closed.
class SdlPlatform : public Platform {
 public:
  using Steady = std::chrono::steady_clock;

  // Opens the window; throws SdlError when there is no display or SDL cannot start. The time
  // of day at launch is the local one unless given.
  explicit SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay = std::nullopt);

  // Shows the screen's changes, then hands over the oldest key. With none waiting it sleeps
  // until a key comes or the clock steps, whichever is first.
  std::string pollKey() override;
  float clockSeconds() override { return clock_.reading(); }

  SDL_Window* window() const { return window_.get(); }
  const SdlPresenter& presenter() const { return presenter_; }
  const LaunchClock& clock() const { return clock_; }

 private:
  void handle(const SDL_Event& event);
  void takeWaitingEvents();
  void waitForKeyOrStep();
  // Microseconds since launch on the steady clock.
  std::int64_t now() const;

  SdlVideo video_;
  SdlWindow window_;
  SdlPresenter presenter_;
  Steady::time_point launch_;
  LaunchClock clock_;
  std::deque<std::string> keys_;
};

}  // namespace herd
