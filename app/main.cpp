// herd: the game in a window.
#include <iostream>

#include "app/stop_signals.h"
#include "game/game.h"
#include "platform/sdl/sdl_platform.h"

int main() {
  herd::StopSignals stops;
  herd::Outcome outcome{herd::EndHow::Error, 1, ""};
  stops.handToSdl();
  try {
    herd::SdlPlatform platform;
    herd::GameState state;
    outcome = herd::playGame(state, platform);
    stops.takeBack(outcome.exitCode);
  } catch (const herd::SdlError& e) {
    stops.takeBack(1);
    std::cerr << "herd: " << e.what() << "\n";
    return 1;
  }
  // The window is closed by now.
  if (outcome.how == herd::EndHow::Error) std::cerr << outcome.message << "\n";
  return outcome.exitCode;
}
