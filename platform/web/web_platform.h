#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/launch_clock.h"
#include "machine/since_launch.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/recorded_input.h"
#include "platform/web/page_display.h"

namespace herd {

// The platform of a page: the screen drawn on the page's canvas, keys from its keydown events,
// touch buttons and gamepads, the time of day from the browser. Each instance is one fresh
// launch. P, Start and a hidden page pause it: the clock stands still and the game waits in
// pollKey, which only Esc or the player's resume lets it leave.
class WebPlatform : public Platform {
 public:
  // `reportTimeOf` finds the report's time among the screen's lines, told to the page with them.
  explicit WebPlatform(ReportTimeOf reportTimeOf);

  // Shows the screen's changes, then hands over the oldest key. With none waiting it gives
  // the page back to the browser until a key comes or the clock steps, whichever is first;
  // while paused, until the player resumes or presses Esc.
  std::string pollKey() override;
  float clockSeconds() override;

  // The game as played so far: every poll, for its replay.
  const ReplayRecorder& recorder() const { return recorded_.recorder(); }

 private:
  // The page's input: its keys and the launch clock, one pass at a time.
  class PageInput : public Input {
   public:
    explicit PageInput(WebPlatform& platform) : platform_(platform) {}
    std::string pollKey() override { return platform_.takePass(); }
    float clockSeconds() override { return platform_.clock_.reading(); }
    std::int64_t readingMicrosOfDay() const override { return platform_.clock_.microsOfDay(); }

   private:
    WebPlatform& platform_;
  };

  // The pass after the screen is shown: the next key, or none at the clock's step.
  std::string takePass();
  // The key this pass hands the game, after the pause requests that came before it.
  std::string nextKey();
  // The oldest name the page sent; with none, the first to come before the clock's next step
  // (with no end while paused), or the empty text.
  std::string takeName();
  void setPaused(bool paused);
  std::int64_t now() const { return sinceLaunch_.micros(); }

  SinceLaunch sinceLaunch_;
  LaunchClock clock_;
  PageDisplay display_;
  PageInput input_{*this};
  RecordedInput recorded_;
};

// How a run ended, for the page: its words, and a wait until the player asks for a new game.
void showEnd(EndHow how, const std::string& message);
void waitForPlayAgain();

}  // namespace herd
