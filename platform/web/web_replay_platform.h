#pragma once
#include <string>

#include "platform/memory/script_input.h"
#include "platform/platform.h"
#include "platform/web/page_display.h"

namespace herd {

// A replay watched on the page: the game's keys and clock come from the replay (a script's
// input in replay mode), its screen goes to the page's canvas, and each poll waits for its
// moment on the page's watching clock, which runs at the player's speed and stands still while
// paused. The page's own keys never reach the game.
class WebReplayPlatform : public Platform {
 public:
  explicit WebReplayPlatform(ScriptSettings settings);

  // Shows the screen's changes, waits until the next poll is due, then takes it. Ends the run
  // as the replay does when its polls are done, and with EndHow::Closed when the page asks for
  // something else.
  std::string pollKey() override;
  float clockSeconds() override;

  // Shows what changed since the last poll: the picture the game ended on.
  void present();

 private:
  ScriptInput replay_;  // the replay's keys and clock
  PageDisplay display_{nullptr};
  double lastYieldMillis_;
};

}  // namespace herd
