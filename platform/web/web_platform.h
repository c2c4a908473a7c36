#pragma once
#include <cstdint>
#include <string>

#include "platform/launch_clock.h"
#include "platform/platform.h"
#include "platform/replay_recorder.h"

namespace herd {

// The platform of a page: the screen drawn on the page's canvas, keys from its keydown events
// and touch buttons, the time of day from the browser. Each instance is one fresh launch.
class WebPlatform : public Platform {
 public:
  WebPlatform();

  // Shows the screen's changes, then hands over the oldest key. With none waiting it gives
  // the page back to the browser until a key comes or the clock steps, whichever is first.
  std::string pollKey() override;
  float clockSeconds() override;

  // The game as played so far: every poll, for its replay.
  const ReplayRecorder& recorder() const { return recorder_; }

 private:
  void present();
  std::string takeKey();
  // Microseconds since launch on the page's monotonic clock.
  std::int64_t now() const;

  double launchMillis_;
  LaunchClock clock_;
  ReplayRecorder recorder_;
};

// How a run ended, for the page: its words, and a wait until the player asks for a new game.
void showEnd(EndHow how, const std::string& message);
void waitForPlayAgain();

}  // namespace herd
