#include "platform/sdl/sdl_event_wait.h"

#include <algorithm>

#ifdef HERD_HAVE_X11
#include <poll.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace herd {

namespace {

bool takeQueued(SDL_Event& event) {
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

}  // namespace

SdlEventWait::SdlEventWait(SDL_Window* window) {
#ifdef HERD_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
    connection_ = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
}

bool SdlEventWait::take(SDL_Event& event, bool woken) {
  lastLook_ = SDL_GetTicks();
  SDL_PumpEvents();
  const bool found = takeQueued(event);
  // Events may follow from those just taken, or from what woke it when that gave none: an
  // input method hands over the text of a key it took only at the next look.
  lookAgain_ = woken || found;
  return found;
}

bool SdlEventWait::lookDue() const {
  if (lookAgain_ || SDL_GetTicks() - lastLook_ >= kLookAtLeastMillis) return true;
#ifdef HERD_HAVE_X11
  // Events that a reply brought in with it wait in Xlib's queue, where the connection no
  // longer shows them.
  return XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
#else
  return true;
#endif
}

bool SdlEventWait::sleep(int millis) {
  if (connection_ < 0) {
    SDL_Delay(static_cast<Uint32>(std::max(millis, 0)));
    return false;
  }
#ifdef HERD_HAVE_X11
  pollfd display{connection_, POLLIN, 0};
  // A signal cuts the sleep short (-1): SDL turns it into an event at the next look.
  return poll(&display, 1, millis) != 0;
#else
  return false;  // there is a connection only on X
#endif
}

bool SdlEventWait::wait(SDL_Event& event, int millis, int padLookMillis) {
  // Events already taken in go first.
  if (takeQueued(event)) return true;
  if (connection_ < 0 && padLookMillis <= 0) return SDL_WaitEventTimeout(&event, millis);
  const Uint32 start = SDL_GetTicks();
  bool look = connection_ < 0 || padLookMillis > 0 || lookDue();
  bool woken = false;
  for (;;) {
    if (look && take(event, woken)) return true;
    const Uint32 now = SDL_GetTicks();
    int left = -1;  // to the end of the wait
    if (millis >= 0) {
      if (now - start >= static_cast<Uint32>(millis)) return false;
      left = millis - static_cast<int>(now - start);
    }
    // A wait with no end still looks now and then; a timed one is short enough, as the
    // next wait looks first when it is due.
    int nap = left;
    if (padLookMillis > 0) {
      nap = left < 0 ? padLookMillis : std::min(left, padLookMillis);
    } else if (left < 0 && connection_ >= 0) {
      const Uint32 since = SDL_GetTicks() - lastLook_;
      nap = since >= kLookAtLeastMillis ? 0 : static_cast<int>(kLookAtLeastMillis - since);
    }
    // Slept to the end with nothing come: the next wait looks first if it must.
    woken = sleep(nap);
    if (!woken && nap == left) return false;
    look = true;
  }
}

}  // namespace herd
