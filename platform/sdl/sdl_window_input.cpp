#include "platform/sdl/sdl_window_input.h"

#include <optional>

#include "frontend/pause_rule.h"
#include "machine/keys.h"
#include "platform/run_end.h"
#include "platform/sdl/sdl_keyboard.h"

namespace herd {

namespace {

constexpr char kTitle[] = "herd";
constexpr char kPausedTitle[] = "herd (paused)";

// What a key's press asks of the pause, by the pause rule: P pauses from its key event, once a
// press however long it is held, and the letter it types never reaches the game.
PauseRequest pauseRequestOfKeyDown(const SDL_Keysym& key) {
  if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return PauseRequest::None;
  if (key.sym <= 0 || key.sym >= 128) return PauseRequest::None;
  return pauseRequestOf(std::string(1, static_cast<char>(key.sym)));
}

}  // namespace

SdlWindowInput::SdlWindowInput(SdlWindowHost& host, Screen& screen, std::int64_t launchMicrosOfDay)
    : host_(host), screen_(screen), clock_(launchMicrosOfDay) {}

bool SdlWindowInput::keyReady() const {
  return !keys_.empty() && reachesGame(keys_.front(), clock_.paused());
}

std::string SdlWindowInput::pollKey() {
  host_.show(screen_);
  // Keys already queued go first; only an empty queue needs a look at the window's events,
  // which waiting for them gives.
  if (!keyReady()) waitForKeyOrPass();
  // The readings of this pass are those of the moment its key was taken.
  clock_.advanceTo(now());
  std::string key;
  if (keyReady()) {
    key = std::move(keys_.front());
    keys_.pop_front();
  }
  return key;
}

void SdlWindowInput::takeWaitingEvents() {
  // Events already taken from the display: no new look at it for each one.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
}

void SdlWindowInput::waitForKeyOrPass() {
  // No busy loop: the game only needs to look again when a key comes or it is owed its next
  // pass (the pause rule's wait); while paused that never comes. A step no pass has seen yet
  // is played at once.
  bool looked = false;
  while (!keyReady()) {
    const std::optional<double> toPass = millisToNextPass(clock_, now());
    int wait = toPass ? sdlWaitMillis(*toPass) : -1;
    if (toPass && *toPass <= 0) {
      // A pass owed already (the game was busy past a step) still takes the events that came
      // meanwhile, without waiting.
      if (looked) return;
      wait = 0;
    }
    looked = true;
    SDL_Event event;  // SDL 2.26 polls in a busy loop when given none
    // With a controller open SDL's own wait would look at it every millisecond; every few is
    // enough to see the quickest press.
    constexpr int kPadLookMillis = 5;
    if (host_.wait(event, wait, gamepads_.open() > 0 ? kPadLookMillis : 0)) {
      handle(event);
      takeWaitingEvents();
    }
    host_.repaintIfDue(screen_);
  }
}

void SdlWindowInput::togglePause() {
  if (clock_.paused()) {
    clock_.resume(now());
  } else {
    clock_.pause(now());
  }
  host_.showPaused(clock_.paused(), clock_.paused() ? kPausedTitle : kTitle);
}

void SdlWindowInput::take(std::string key) {
  if (!reachesGame(key, clock_.paused())) return;
  if (!clock_.paused()) {
    keys_.push_back(std::move(key));
  } else {
    // Esc ends the game at once, paused or not: ahead of the keys the pause holds back.
    keys_.push_front(std::move(key));
  }
}

void SdlWindowInput::handle(const SDL_Event& event) {
  switch (host_.handle(event)) {
    case WindowEvent::Closing:
      throw RunEnd{EndHow::Closed, ""};
    case WindowEvent::Handled:
      return;
    case WindowEvent::None:
      break;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
      if (pauseRequestOfKeyDown(event.key.keysym) == PauseRequest::Switch) {
        if (!event.key.repeat) togglePause();
      } else if (auto key = keyFromKeyDown(event.key.keysym)) {
        take(std::move(*key));
      }
      break;
    case SDL_TEXTINPUT:
      for (std::string& key : keysFromText(event.text.text)) take(std::move(key));
      break;
    default:
      if (const std::optional<PadPress> press = gamepads_.handle(event)) {
        if (press->pause) {
          togglePause();
        } else {
          take(press->key);
        }
      }
      break;
  }
}

}  // namespace herd
