#pragma once
#include <SDL2/SDL.h>

namespace herd {

// Waits for the window's events with as few looks at them as a game that wakes at every clock
// step can afford. SDL's own wait takes the events in twice on the way in and, for each event
// it takes while waiting, sends itself a wake-up over a second display connection and reads it
// back. On X this sleeps on the display's connection itself and takes the events in (SDL's
// pump) only when there can be some: when the connection wakes it or a signal cuts its sleep
// short, once more after a wake-up that gave no event (an input method may hand over a key's
// text only then), when the game's own requests have read events off the connection, and at
// least every quarter of a second, for what only SDL's pump can see (new controllers, a
// signal that came while the game was busy). Other drivers use SDL's wait.
class SdlEventWait {
 public:
  static constexpr Uint32 kLookAtLeastMillis = 250;

  explicit SdlEventWait(SDL_Window* window);

  // Waits at most `millis` (-1: no limit) for an event and takes it; false when none came in
  // that time. With `padLookMillis` above 0 the controllers are looked at that often
  // meanwhile (SDL's wait would look every millisecond).
  bool wait(SDL_Event& event, int millis, int padLookMillis = 0);

 private:
  // Takes the events in; `woken`: the connection or a signal cut the sleep short.
  bool take(SDL_Event& event, bool woken);
  bool lookDue() const;
  // Sleeps until the connection has something, a signal comes or `millis` pass (-1: no
  // limit); false when the time ran out. Without a connection it sleeps `millis` out.
  bool sleep(int millis);

  void* display_ = nullptr;  // X's Display, when it sleeps on its connection
  int connection_ = -1;
  bool lookAgain_ = true;  // the last look may have left events for the next
  Uint32 lastLook_ = 0;
};

}  // namespace herd
