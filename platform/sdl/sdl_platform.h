#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "machine/launch_clock.h"
#include "machine/since_launch.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/recorded_input.h"
#include "platform/sdl/sdl_event_wait.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_video.h"

namespace herd {

// The platform of a real window: the screen shown scaled in an SDL window, keys from its
// keyboard, the time of day from the launch clock, which starts once the window is open.
// Closing the window, or SIGINT or SIGTERM, ends the run as EndHow::Closed. Game controllers
// steer as the keys do. P, or a controller's Start, pauses and resumes: the clock stands still
// and the game is not handed back a key until the pause ends, unless that key is Esc.
class SdlPlatform : public Platform {
 public:
  // Opens the window; throws SdlError when there is no display or SDL cannot start. The time
  // of day at launch is the local one unless given.
  explicit SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay = std::nullopt);

  // Shows the screen's changes, then hands over the oldest key. With none waiting it sleeps
  // until a key comes or the clock steps, whichever is first; while paused, until the pause
  // ends or Esc comes.
  std::string pollKey() override;
  float clockSeconds() override { return clock_.reading(); }

  // From now on every poll is written down, for a replay of the game.
  void startRecording();
  // The record so far; nothing unless recording.
  const ReplayRecorder* recording() const { return recorded_ ? &recorded_->recorder() : nullptr; }

  SDL_Window* window() const { return window_.get(); }
  const SdlPresenter& presenter() const { return presenter_; }
  const LaunchClock& clock() const { return clock_; }
  const SdlGamepads& gamepads() const { return gamepads_; }

 private:
  // The window's input: its keys and the launch clock, one pass at a time.
  class WindowInput : public Input {
   public:
    explicit WindowInput(SdlPlatform& platform) : platform_(platform) {}
    std::string pollKey() override { return platform_.takePass(); }
    float clockSeconds() override { return platform_.clock_.reading(); }
    std::int64_t readingMicrosOfDay() const override { return platform_.clock_.microsOfDay(); }

   private:
    SdlPlatform& platform_;
  };

  // The pass after the screen is shown: waits for a key or the clock's step, and takes it.
  std::string takePass();
  void handle(const SDL_Event& event);
  void take(std::string key);
  void togglePause();
  // Whether the game may be handed the oldest key now.
  bool keyReady() const;
  void takeWaitingEvents();
  void waitForKeyOrStep();
  // Waits at most `millis` (-1: no limit) for an event and takes it.
  bool waitForEvent(SDL_Event& event, int millis);
  std::int64_t now() const { return sinceLaunch_.micros(); }

  SdlVideo video_;
  SdlWindow window_;
  SdlPresenter presenter_;
  SdlEventWait events_;
  SdlGamepads gamepads_;
  SinceLaunch sinceLaunch_;
  LaunchClock clock_;
  std::deque<std::string> keys_;
  WindowInput input_{*this};
  std::optional<RecordedInput> recorded_;
  // The step the present wait is for; it changes when a pause ends.
  std::optional<std::int64_t> waitingFor_;
};

}  // namespace herd
