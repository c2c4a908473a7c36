/*
 * Plays a script's polls at the pace of the real clock while keeping the window answering. A poll
 * in a new clock step shows the screen, then sleeps on window events until it is due, and only
 * then does replay_ hand over its key. Events go through handle, whose answer stops play by a
 * throw or, once the replay is over, ends showEnded's loop. A pause takes the due time away until
 * the pace resumes.
 */
#include "platform/sdl/sdl_paced_replay.h"

#include <optional>

#include "frontend/pause_rule.h"
#include "machine/clock_model.h"
#include "platform/run_end.h"

namespace herd {

namespace {

constexpr char kTitle[] = "herd: replay";
constexpr char kPausedTitle[] = "herd: replay (paused)";
constexpr char kEndedTitle[] = "herd: replay ended";

}  // namespace

SdlPacedReplay::SdlPacedReplay(SdlWindowHost& host, Screen& screen, ScriptSettings script,
                               double speed)
    : host_(host),
      screen_(screen),
      replay_(script),
      startMicros_(script.startMicros),
      pace_(speed) {
  host_.setTitle(kTitle);
}

void SdlPacedReplay::stop() {
  stopped_ = true;
  throw RunEnd{EndHow::Closed, ""};
}

std::string SdlPacedReplay::pollKey() {
  const std::optional<std::int64_t> next = replay_.nextPollMicros();
  // Polls within one step of the clock run no tick and draw nothing new: they go by at once,
  // so that a script polling every millisecond does not wake the window as often.
  if (next &&
      clockCount(startMicros_ + *next) == clockCount(startMicros_ + replay_.elapsedMicros()))
    return replay_.pollKey();
  host_.show(screen_);
  waitForEvents(0);
  // With no poll left there is nothing to wait for: replay_.pollKey() below ends the run by
  // throwing.
  if (next) {
    for (;;) {
      // The moment of real time at which the poll is due; none while paused.
      const std::optional<std::int64_t> due = pace_.dueAt(*next);
      const std::int64_t at = now();
      if (due && at >= *due) {
        lastPace_ = {*next, *due};
        break;
      }
      // A poll due 5000 micros ahead asks for a wait of 5.0 ms. An event may wake it early or
      // switch the pause, so the loop works out the due time afresh.
      waitForEvents(due ? sdlWaitMillis(static_cast<double>(*due - at) / 1000.0) : -1);
      host_.repaintIfDue(screen_);
    }
  }
  return replay_.pollKey();
}

void SdlPacedReplay::waitForEvents(int millis) {
  SDL_Event event;
  if (millis != 0) {
    ++waits_;
    if (!host_.wait(event, millis)) return;
    if (handle(event) == Answer::Stop) stop();
  }
  while (SDL_PollEvent(&event))
    if (handle(event) == Answer::Stop) stop();
}

void SdlPacedReplay::togglePause() {
  const std::int64_t at = now();
  if (pace_.paused()) {
    pace_.resume(at);
    pausedMicros_ += at - pausedAt_;
  } else {
    pace_.pause(at);
    pausedAt_ = at;
  }
  host_.showPaused(pace_.paused(), pace_.paused() ? kPausedTitle : kTitle);
}

SdlPacedReplay::Answer SdlPacedReplay::handle(const SDL_Event& event) {
  switch (host_.handle(event)) {
    case WindowEvent::Closing:
      return Answer::Stop;
    case WindowEvent::Handled:
      return Answer::None;
    case WindowEvent::None:
      break;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
      // The range check guards the cast to char: the Left arrow's keycode, 0x40000050, would
      // otherwise be cut to 'P'. Repeats are left out, or a held key would switch the pause on and
      // off.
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

void SdlPacedReplay::showEnded() {
  if (stopped_) return;
  ending_ = true;
  // Resuming puts the playing title back, so the ended title has to be set after it.
  if (pace_.paused()) togglePause();
  host_.setTitle(kEndedTitle);
  host_.show(screen_);
  SDL_Event event;
  for (;;) {
    ++waits_;
    if (host_.wait(event, -1)) {
      const Answer a = handle(event);
      if (a == Answer::Stop || a == Answer::Leave) return;
    }
    host_.repaintIfDue(screen_);
  }
}

}  // namespace herd
