#include "platform/sdl/sdl_platform.h"

#include "frontend/pause_rule.h"
#include "machine/keys.h"
#include "platform/sdl/sdl_keyboard.h"
#include "platform/sdl/sdl_window_events.h"

namespace herd {

namespace {

constexpr char kTitle[] = "herd";
constexpr char kPausedTitle[] = "herd (paused)";

// P pauses from its key event, once a press however long it is held; the letter it types is
// not for the game.
bool isPauseKey(const SDL_Keysym& key) {
  return key.sym == SDLK_p && !(key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
}

}  // namespace

SdlPlatform::SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay)
    : presenter_(window_.get()),
      events_(window_.get()),
      clock_(launchMicrosOfDay ? *launchMicrosOfDay
                               : localMicrosOfDay(std::chrono::system_clock::now())) {
  screen().trackChanges(true);
}

void SdlPlatform::startRecording() {
  if (!recorded_) recorded_.emplace(input_, clock_.launchMicrosOfDay());
}

bool SdlPlatform::keyReady() const {
  return !keys_.empty() && reachesGame(keys_.front(), clock_.paused());
}

std::string SdlPlatform::pollKey() {
  presenter_.present(screen());
  return recorded_ ? recorded_->pollKey() : input_.pollKey();
}

std::string SdlPlatform::takePass() {
  // Keys already queued go first; only an empty queue needs a look at the window's events,
  // which waiting for them gives.
  if (!keyReady()) waitForKeyOrStep();
  // The readings of this pass are those of the moment its key was taken.
  clock_.advanceTo(now());
  std::string key;
  if (keyReady()) {
    key = std::move(keys_.front());
    keys_.pop_front();
  }
  return key;
}

void SdlPlatform::takeWaitingEvents() {
  // Events already taken from the display: no new look at it for each one.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
}

void SdlPlatform::waitForKeyOrStep() {
  // No busy loop: the game only needs to look again when a key comes or the clock steps; while
  // paused the clock never steps. A step no pass has seen yet is played at once.
  waitingFor_ = clock_.nextPassAt(now());
  bool looked = false;
  while (!keyReady()) {
    const std::int64_t at = now();
    // SDL counts whole milliseconds and may wake up to one early: one more keeps it to a
    // single wait a step.
    std::int64_t wait = waitingFor_ ? (*waitingFor_ - at + 999) / 1000 + 1 : -1;
    if (waitingFor_ && at >= *waitingFor_) {
      // A pass owed already (the game was busy past a step) still takes the events that came
      // meanwhile, without waiting.
      if (looked) return;
      wait = 0;
    }
    looked = true;
    SDL_Event event;  // SDL 2.26 polls in a busy loop when given none
    if (waitForEvent(event, static_cast<int>(wait))) {
      handle(event);
      takeWaitingEvents();
    }
    if (presenter_.repaintDue()) presenter_.present(screen());
  }
}

bool SdlPlatform::waitForEvent(SDL_Event& event, int millis) {
  // With a controller open SDL's own wait would look at it every millisecond; every few is
  // enough to see the quickest press.
  constexpr int kPadLookMillis = 5;
  return events_.wait(event, millis, gamepads_.open() > 0 ? kPadLookMillis : 0);
}

void SdlPlatform::togglePause() {
  if (clock_.paused()) {
    clock_.resume(now());
    // A step that came between the last pass and the pause has its pass now.
    waitingFor_ = clock_.nextPassAt(now());
  } else {
    clock_.pause(now());
    waitingFor_.reset();
  }
  presenter_.setPaused(clock_.paused());
  SDL_SetWindowTitle(window_.get(), clock_.paused() ? kPausedTitle : kTitle);
}

void SdlPlatform::take(std::string key) {
  if (!reachesGame(key, clock_.paused())) return;
  if (!clock_.paused()) {
    keys_.push_back(std::move(key));
  } else {
    // Esc ends the game at once, paused or not: ahead of the keys the pause holds back.
    keys_.push_front(std::move(key));
  }
}

void SdlPlatform::handle(const SDL_Event& event) {
  switch (handleWindowEvent(event, window_, presenter_)) {
    case WindowEvent::Closing:
      throw RunEnd{EndHow::Closed, ""};
    case WindowEvent::Handled:
      return;
    case WindowEvent::None:
      break;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
      if (isPauseKey(event.key.keysym)) {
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
