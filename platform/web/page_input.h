#pragma once
#include <cstdint>
#include <string>

#include "machine/launch_clock.h"
#include "machine/screen.h"
#include "machine/since_launch.h"
#include "platform/input.h"
#include "platform/web/page_display.h"

namespace herd {

// The input of a game on a page: keys from its keydown events, touch buttons and gamepads, the
// time of day from the browser, one pass at a time, and the pause (frontend/pause_rule.h): P,
// Start and a hidden page hold the clock still, and the pass waits, which only Esc or the
// player's resume lets it leave. Each pass shows the screen's changes on the canvas first. With
// no key waiting it gives the page back to the browser until a key comes or the game is owed
// its next pass.
class PageInput : public Input {
 public:
  // `reportTimeOf` finds the report's time among the screen's lines, told to the page with them.
  PageInput(Screen& screen, ReportTimeOf reportTimeOf);

  std::string pollKey() override;
  float clockSeconds() override { return clock_.reading(); }
  std::int64_t readingMicrosOfDay() const override { return clock_.microsOfDay(); }

  std::int64_t launchMicrosOfDay() const { return clock_.launchMicrosOfDay(); }

 private:
  // The key this pass hands the game, after the pause requests that came before it.
  std::string nextKey();
  // The oldest name the page sent; with none, the first to come before the game is owed its
  // next pass (with no end while paused), or the empty text.
  std::string takeName();
  void setPaused(bool paused);
  std::int64_t now() const { return sinceLaunch_.micros(); }

  Screen& screen_;
  SinceLaunch sinceLaunch_;
  LaunchClock clock_;
  PageDisplay display_;
};

}  // namespace herd
