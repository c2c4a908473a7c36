#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/launch_clock.h"
#include "platform/platform.h"
#include "platform/replay/replay_recorder.h"
#include "platform/since_launch.h"

namespace herd {

// The platform of a page: the screen drawn on the page's canvas, keys from its keydown events,
// touch buttons and gamepads, the time of day from the browser. Each instance is one fresh
// launch. P, Start and a hidden page pause it: the clock stands still and the game waits in
// pollKey, which only Esc or the player's resume lets it leave.
class WebPlatform : public Platform {
 public:
  WebPlatform();

  // Shows the screen's changes, then hands over the oldest key. With none waiting it gives
  // the page back to the browser until a key comes or the clock steps, whichever is first;
  // while paused, until the player resumes or presses Esc.
  std::string pollKey() override;
  float clockSeconds() override;

  // The game as played so far: every poll, for its replay.
  const ReplayRecorder& recorder() const { return recorder_; }

 private:
  void present();
  // The key this pass hands the game, after the pause requests that came before it.
  std::string nextKey();
  // The oldest name the page sent; with none, the first to come before the clock's next step
  // (with no end while paused), or the empty text.
  std::string takeName();
  void setPaused(bool paused);
  std::int64_t now() const { return sinceLaunch_.micros(); }

  SinceLaunch sinceLaunch_;
  LaunchClock clock_;
  std::vector<std::string> toldLines_;
  ReplayRecorder recorder_;
};

// Paints the screen's changes on the page's canvas; true when there were any.
bool presentChanges(Screen& screen);

// How a run ended, for the page: its words, and a wait until the player asks for a new game.
void showEnd(EndHow how, const std::string& message);
void waitForPlayAgain();

}  // namespace herd
