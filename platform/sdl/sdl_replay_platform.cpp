/*
 * Plays a scripted run in a window at a chosen speed, holding key polls back until real time
 * reaches their moment in the script. pollKey shows the screen, drains the waiting events and
 * sleeps until the poll is due. Events pass through handle, which may toggle the pause or ask for
 * a stop, and stop ends the run by throwing. Afterwards showEnded keeps the last picture up with
 * an event loop of its own.
 */
#include "platform/sdl/sdl_replay_platform.h"

#include <optional>

#include "frontend/pause_rule.h"
#include "machine/clock_model.h"
#include "machine/keys.h"
#include "platform/sdl/sdl_window_events.h"

namespace herd {

namespace {

constexpr char kTitle[] = "herd: replay";
constexpr char kPausedTitle[] = "herd: replay (paused)";
constexpr char kEndedTitle[] = "herd: replay ended";

}  // namespace

SdlReplayPlatform::SdlReplayPlatform(ScriptSettings script, double speed)
    : presenter_(window_.get()),
      events_(window_.get()),
      replay_(script),
      startMicros_(script.startMicros),
      pace_(speed) {
  screen().trackChanges(true);
  SDL_SetWindowTitle(window_.get(), kTitle);
}

// The throw unwinds out of the run; stopped_ stays set so that a later showEnded returns at once.
void SdlReplayPlatform::stop() {
  stopped_ = true;
  throw RunEnd{EndHow::Closed, 0, ""};
}

std::string SdlReplayPlatform::pollKey() {
  const std::optional<std::int64_t> next = replay_.nextPollMicros();
  // Polls within one step of the clock run no tick and draw nothing new: they go by at once,
  // so that a script polling every millisecond does not wake the window as often.
  if (next &&
      clockCount(startMicros_ + *next) == clockCount(startMicros_ + replay_.elapsedMicros()))
    return replay_.pollKey();
  presenter_.present(screen());
  waitForEvents(0);
  if (next) {
    // The due time is worked out afresh each round, because an event handled during the wait may
    // have paused or resumed the pace. With 2500 microseconds left the wait is 3 + 1 = 4 ms.
    for (;;) {
      // The moment of real time at which the poll is due; none while paused.
      const std::optional<std::int64_t> due = pace_.dueAt(*next);
      const std::int64_t at = now();
      if (due && at >= *due) {
        lastPace_ = {*next, *due};
        break;
      }
      // SDL counts whole milliseconds and may wake up to one early.
      waitForEvents(due ? static_cast<int>((*due - at + 999) / 1000 + 1) : -1);
      if (presenter_.repaintDue()) presenter_.present(screen());
    }
  }
  return replay_.pollKey();
}

void SdlReplayPlatform::waitForEvents(int millis) {
  SDL_Event event;
  // Zero only drains the queue. Otherwise the wait itself delivers the first event, which is
  // handled before the rest.
  if (millis != 0) {
    ++waits_;
    if (!events_.wait(event, millis)) return;
    if (handle(event) == Answer::Stop) stop();
  }
  while (SDL_PollEvent(&event))
    if (handle(event) == Answer::Stop) stop();
}

void SdlReplayPlatform::togglePause() {
  const std::int64_t at = now();
  if (pace_.paused()) {
    pace_.resume(at);
    // Added on resuming, so a pause still running is not yet counted.
    pausedMicros_ += at - pausedAt_;
  } else {
    pace_.pause(at);
    pausedAt_ = at;
  }
  presenter_.setPaused(pace_.paused());
  SDL_SetWindowTitle(window_.get(), pace_.paused() ? kPausedTitle : kTitle);
}

SdlReplayPlatform::Answer SdlReplayPlatform::handle(const SDL_Event& event) {
  switch (handleWindowEvent(event, window_, presenter_)) {
    case WindowEvent::Closing:
      return Answer::Stop;
    case WindowEvent::Handled:
      return Answer::None;
    case WindowEvent::None:
      break;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_ESCAPE) {
        return Answer::Stop;
      } else if (!ending_ && !event.key.repeat && event.key.keysym.sym > 0 &&
                 event.key.keysym.sym < 128 &&
                 pausesReplay(std::string(1, static_cast<char>(event.key.keysym.sym)))) {
        togglePause();
        return Answer::Pause;
      }
      break;
    case SDL_TEXTINPUT:
      if (ending_ && std::string(event.text.text).find('z') != std::string::npos)
        return Answer::Leave;
      break;
    default:
      break;
  }
  return Answer::None;
}

void SdlReplayPlatform::showEnded() {
  if (stopped_) return;
  ending_ = true;
  // With ending_ already set, keys can no longer pause. Lifting a pause puts the plain title back,
  // so the ended title must be set after it.
  if (pace_.paused()) togglePause();
  SDL_SetWindowTitle(window_.get(), kEndedTitle);
  presenter_.present(screen());
  SDL_Event event;
  for (;;) {
    ++waits_;
    if (events_.wait(event, -1)) {
      const Answer a = handle(event);
      if (a == Answer::Stop || a == Answer::Leave) return;
    }
    if (presenter_.repaintDue()) presenter_.present(screen());
  }
}

}  // namespace herd
