#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "frontend/replay_pace.h"
#include "machine/screen.h"
#include "machine/since_launch.h"
#include "platform/input.h"
#include "platform/memory/script_input.h"
#include "platform/sdl/sdl_window_host.h"

namespace herd {

// A replay (or any script) watched in a window, as an input: its polls and clock are the
// script's input (script_input.h), exactly as herd-sim plays them, paced to the real clock at a
// chosen speed (frontend/replay_pace.h). Space (or P) pauses and resumes, Esc or closing the
// window stops watching; the game's own keys do nothing here.
class SdlPacedReplay : public Input {
 public:
  // `screen` is shown at each poll that waits, and again whenever the window lost it meanwhile.
  SdlPacedReplay(SdlWindowHost& host, Screen& screen, ScriptSettings script, double speed);

  // The replay's next key, once the real clock has caught up with its moment. Throws RunEnd:
  // EndHow::Until when the replay has no more polls, EndHow::Closed when the viewer stopped.
  std::string pollKey() override;
  float clockSeconds() override { return replay_.clockSeconds(); }
  std::int64_t readingMicrosOfDay() const override { return replay_.readingMicrosOfDay(); }

  // The replay is over: its last picture stays, and the title says so, until Esc, "z" or the
  // window's closing. Returns at once if the viewer already stopped watching.
  void showEnded();
  bool stoppedByViewer() const { return stopped_; }
  bool paused() const { return pace_.paused(); }

  const ScriptInput& replay() const { return replay_; }
  // Wake-ups spent waiting, for a check that pacing never spins.
  std::int64_t waits() const { return waits_; }
  // The last poll that waited for the real clock: its moment in the replay and the real time
  // it was due at, both in micros since launch, for a check of the pace.
  struct Pace {
    std::int64_t replayMicros = 0;
    std::int64_t dueMicros = 0;
  };
  Pace lastPace() const { return lastPace_; }
  // The real time spent paused so far, in micros, as the pace measured it.
  std::int64_t pausedMicros() const { return pausedMicros_; }

 private:
  enum class Answer { None, Stop, Pause, Leave };
  Answer handle(const SDL_Event& event);
  // Waits for an event, at most `millis` (-1: no limit), and acts on all that came.
  void waitForEvents(int millis);
  void togglePause();
  std::int64_t now() const { return sinceLaunch_.micros(); }
  [[noreturn]] void stop();

  SdlWindowHost& host_;
  Screen& screen_;
  ScriptInput replay_;  // the replay's keys and clock
  std::int64_t startMicros_;
  SinceLaunch sinceLaunch_;
  ReplayPace pace_;
  bool stopped_ = false;
  bool ending_ = false;  // at the end: Esc, "z" or closing leave
  std::int64_t waits_ = 0;
  Pace lastPace_;
  std::int64_t pausedAt_ = 0;
  std::int64_t pausedMicros_ = 0;
};

}  // namespace herd
