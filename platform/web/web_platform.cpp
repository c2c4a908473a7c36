/*
 * Puts a recorder around the page's input as the game's input, then starts the canvas and the
 * tracking of changes.
 */
#include "platform/web/web_platform.h"

#include "platform/web/web_bridge.h"

namespace herd {

// input_ has to be declared before recorded_, which takes its launch time here.
WebPlatform::WebPlatform(ReportTimeOf reportTimeOf)
    : Platform(recorded_),
      input_(screen(), reportTimeOf),
      recorded_(input_, input_.launchMicrosOfDay()) {
  herd_web_start(kPalette.data());
  screen().trackChanges(true);
}

void showEnd(EndHow how, const std::string& message) {
  herd_web_ended(static_cast<int>(how), message.c_str());
}

void waitForPlayAgain() {
  herd_web_wait_for_restart();
}

}  // namespace herd
