#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>
#include <string>

#include "machine/launch_clock.h"
#include "machine/screen.h"
#include "machine/since_launch.h"
#include "platform/input.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_window_host.h"

namespace herd {

// The input of a game in a window: keys from its keyboard and game controllers, the time of day
// from the launch clock, one pass at a time, and the pause (frontend/pause_rule.h), which holds
// the clock still. Each pass shows the screen's changes first. With no key waiting a pass sleeps on
// the window until a key comes or the game is owed its next pass; while paused, until the pause
// ends or Esc comes. Closing the window, or SIGINT or SIGTERM, ends the run as EndHow::Closed.
class SdlWindowInput : public Input {
 public:
  // `screen` is shown at each pass, and again whenever the window lost it while the pass waits.
  SdlWindowInput(SdlWindowHost& host, Screen& screen, std::int64_t launchMicrosOfDay);

  std::string pollKey() override;
  float clockSeconds() override { return clock_.reading(); }
  std::int64_t readingMicrosOfDay() const override { return clock_.microsOfDay(); }

  const LaunchClock& clock() const { return clock_; }
  const SdlGamepads& gamepads() const { return gamepads_; }

 private:
  void handle(const SDL_Event& event);
  void take(std::string key);
  void togglePause();
  // Whether the game may be handed the oldest key now.
  bool keyReady() const;
  void takeWaitingEvents();
  void waitForKeyOrPass();
  std::int64_t now() const { return sinceLaunch_.micros(); }

  SdlWindowHost& host_;
  Screen& screen_;
  SdlGamepads gamepads_;
  SinceLaunch sinceLaunch_;
  LaunchClock clock_;
  std::deque<std::string> keys_;
};

}  // namespace herd
