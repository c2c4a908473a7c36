#include "app/stop_signals.h"

#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace herd {

namespace {

// The first two are SDL's own; the others are handed to SDL as the first of those it took.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCount = sizeof kStops / sizeof kStops[0];
constexpr int kSdlOwn = 2;

volatile sig_atomic_t exitCode = 0;
bool owned[kCount] = {};  // per kStops: not ignored at launch, so ours to handle

// SDL's handler and the signal it takes as a quit, for the stops SDL does not handle itself.
void (*volatile sdlHandler)(int) = nullptr;
volatile sig_atomic_t sdlSignal = 0;

char removed[PATH_MAX + 32];
volatile sig_atomic_t removing = 0;

void endNow(int) {
  if (removing) unlink(removed);
  _exit(exitCode);
}

void toSdl(int) {
  void (*handler)(int) = sdlHandler;
  if (handler) {
    handler(sdlSignal);
  } else {
    endNow(0);
  }
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void (*currentHandler(int sig))(int) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStops) sigaddset(&set, sig);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  for (int i = 0; i < kCount; ++i) {
    owned[i] = currentHandler(kStops[i]) != SIG_IGN;
    if (owned[i]) install(kStops[i], endNow);
  }
}

void StopSignals::removeOnStop(const std::string& path) {
  removing = 0;
  if (path.empty() || path.size() >= sizeof removed) return;
  std::memcpy(removed, path.c_str(), path.size() + 1);
  removing = 1;
}

void StopSignals::handToSdl() {
  // SDL installs its handlers only where it finds the default one; a stop that comes while
  // ours is taken away waits, blocked, and then reaches SDL's handler as a quit event.
  const sigset_t stops = stopSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  for (int i = 0; i < kSdlOwn; ++i)
    if (owned[i]) install(kStops[i], SIG_DFL);
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  // Where SDL installed nothing (it failed, or SDL_NO_SIGNAL_HANDLERS asks it not to), ours
  // stays, and the other stops end the process as before.
  for (int i = 0; i < kSdlOwn; ++i) {
    if (!owned[i]) continue;
    void (*handler)(int) = currentHandler(kStops[i]);
    if (handler == SIG_DFL) {
      install(kStops[i], endNow);
    } else if (!sdlHandler) {
      sdlSignal = kStops[i];
      sdlHandler = handler;
    }
  }
  if (sdlHandler)
    for (int i = kSdlOwn; i < kCount; ++i)
      if (owned[i]) install(kStops[i], toSdl);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopSignals::takeBack(int code) {
  exitCode = code;
  // SDL's shutdown puts back the default handlers only where it finds its own.
  for (int i = 0; i < kCount; ++i)
    if (owned[i]) install(kStops[i], endNow);
}

}  // namespace herd
