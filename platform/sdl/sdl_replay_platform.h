#pragma once
#include <cstdint>

#include "platform/memory/script_input.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_paced_replay.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_window_host.h"

namespace herd {

// A replay (or any script) watched in a window: the window's host as the game's, and the replay
// paced to the real clock as its input (sdl_paced_replay.h). The game draws into this
// platform's screen, which the window shows.
class SdlReplayPlatform : public Platform {
 public:
  using Pace = SdlPacedReplay::Pace;

  // Opens the window; throws SdlError. `speed` is how much faster than real time it plays.
  SdlReplayPlatform(ScriptSettings script, double speed);

  // The replay is over: its last picture stays, and the title says so, until Esc, "z" or the
  // window's closing. Returns at once if the viewer already stopped watching.
  void showEnded() { replay_.showEnded(); }
  bool stoppedByViewer() const { return replay_.stoppedByViewer(); }
  bool paused() const { return replay_.paused(); }

  SDL_Window* window() const { return host_.window(); }
  const SdlPresenter& presenter() const { return host_.presenter(); }
  const ScriptInput& replay() const { return replay_.replay(); }
  std::int64_t waits() const { return replay_.waits(); }
  Pace lastPace() const { return replay_.lastPace(); }
  std::int64_t pausedMicros() const { return replay_.pausedMicros(); }

 private:
  SdlWindowHost host_;
  SdlPacedReplay replay_;
};

}  // namespace herd
