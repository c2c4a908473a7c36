#include "platform/sdl/sdl_platform.h"

#include "platform/sdl/sdl_keyboard.h"

namespace herd {

SdlPlatform::SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay)
    : presenter_(window_.get()),
      launch_(Steady::now()),
      clock_(launchMicrosOfDay ? *launchMicrosOfDay
                               : localMicrosOfDay(std::chrono::system_clock::now())) {
  screen().trackChanges(true);
}

std::int64_t SdlPlatform::now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - launch_).count();
}

std::string SdlPlatform::pollKey() {
  presenter_.present(screen());
  // Keys already queued go first; only an empty queue needs a look at the window's events,
  // which waiting for them gives.
  if (keys_.empty()) waitForKeyOrStep();
  // The readings of this pass are those of the moment its key was taken.
  clock_.advanceTo(now());
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void SdlPlatform::takeWaitingEvents() {
  // Events already taken from the display: no new look at it for each one.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
}

void SdlPlatform::waitForKeyOrStep() {
  // No busy loop: the game only needs to look again when a key comes or the clock steps.
  const std::optional<std::int64_t> step = clock_.nextStepAfter(now());
  while (keys_.empty()) {
    const std::int64_t at = now();
    if (step && at >= *step) return;
    // SDL counts whole milliseconds and may wake up to one early: one more keeps it to a
    // single wait a step.
    const std::int64_t wait = step ? (*step - at + 999) / 1000 + 1 : -1;
    SDL_Event event;  // SDL 2.26 polls in a busy loop when given none
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait))) {
      handle(event);
      takeWaitingEvents();
    }
    if (presenter_.repaintDue()) presenter_.present(screen());
  }
}

void SdlPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw RunEnd{EndHow::Closed, 0, ""};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw RunEnd{EndHow::Closed, 0, ""};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          presenter_.repaintAll();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (isFullScreenToggle(event.key.keysym)) {
        // Held down, it would flicker between the two.
        if (!event.key.repeat) {
          window_.toggleFullScreen();
          // Without a window manager nothing changes and no event says so.
          presenter_.repaintAll();
        }
      } else if (auto key = keyFromKeyDown(event.key.keysym)) {
        keys_.push_back(std::move(*key));
      }
      break;
    case SDL_TEXTINPUT:
      for (std::string& key : keysFromText(event.text.text)) keys_.push_back(std::move(key));
      break;
    default:
      break;
  }
}

}  // namespace herd
