#pragma once
#include <cstdint>
#include <optional>

#include "machine/launch_clock.h"
#include "platform/platform.h"
#include "platform/recorded_input.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_window_host.h"
#include "platform/sdl/sdl_window_input.h"

namespace herd {

// The platform of a game in a real window: the screen shown scaled in the window (its host),
// the window's keys, controllers and launch clock as its input (sdl_window_input.h), which
// starts once the window is open. P, or a controller's Start, pauses and resumes: the clock
// stands still and the game is not handed back a key until the pause ends, unless that key is
// Esc.
class SdlPlatform : public Platform {
 public:
  // Opens the window; throws SdlError when there is no display or SDL cannot start. The time
  // of day at launch is the local one unless given.
  explicit SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay = std::nullopt);

  // From now on every poll is written down, for a replay of the game.
  void startRecording();
  // The record so far; nothing unless recording.
  const ReplayRecorder* recording() const { return recorded_ ? &recorded_->recorder() : nullptr; }

  SDL_Window* window() const { return host_.window(); }
  const SdlPresenter& presenter() const { return host_.presenter(); }
  const LaunchClock& clock() const { return input_.clock(); }
  const SdlGamepads& gamepads() const { return input_.gamepads(); }

 private:
  SdlWindowHost host_;
  SdlWindowInput input_;
  std::optional<RecordedInput> recorded_;
};

}  // namespace herd
