#include "app/stop_signals.h"

#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

namespace herd {

namespace {

constexpr int kStops[] = {SIGINT, SIGTERM};

volatile sig_atomic_t exitCode = 0;
bool owned[2] = {false, false};  // per kStops: not ignored at launch, so ours to handle

void endNow(int) {
  _exit(exitCode);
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

}  // namespace

StopSignals::StopSignals() {
  for (int i = 0; i < 2; ++i) {
    owned[i] = currentHandler(kStops[i]) != SIG_IGN;
    if (owned[i]) install(kStops[i], endNow);
  }
}

void StopSignals::handToSdl() {
  // SDL installs its handlers only where it finds the default one; a stop that comes while
  // ours is taken away waits, blocked, and then reaches SDL's handler as a quit event.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int sig : kStops) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  for (int i = 0; i < 2; ++i)
    if (owned[i]) install(kStops[i], SIG_DFL);
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  // Where SDL installed nothing (it failed, or SDL_NO_SIGNAL_HANDLERS asks it not to), ours
  // stays.
  for (int i = 0; i < 2; ++i)
    if (owned[i] && currentHandler(kStops[i]) == SIG_DFL) install(kStops[i], endNow);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopSignals::takeBack(int code) {
  exitCode = code;
  // SDL's shutdown puts back the default handlers only where it finds its own.
  for (int i = 0; i < 2; ++i)
    if (owned[i]) install(kStops[i], endNow);
}

}  // namespace herd
