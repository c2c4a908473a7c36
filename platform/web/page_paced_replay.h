#pragma once
#include <cstdint>
#include <string>

#include "machine/screen.h"
#include "platform/input.h"
#include "platform/memory/script_input.h"
#include "platform/web/page_display.h"

namespace herd {

// A replay watched on the page, as an input: the game's keys and clock are the replay's (a
// script's input in replay mode), and each poll, once the screen's changes are on the canvas,
// waits for its moment on the page's watching clock, which runs at the player's speed and
// stands still while paused (frontend/replay_pace.h). The page's own keys never reach the game.
class PagePacedReplay : public Input {
 public:
  PagePacedReplay(Screen& screen, ScriptSettings settings);

  // Shows the screen's changes, waits until the next poll is due, then takes it. Ends the run
  // as the replay does when its polls are done, and with EndHow::Closed when the page asks for
  // something else.
  std::string pollKey() override;
  float clockSeconds() override { return replay_.clockSeconds(); }
  std::int64_t readingMicrosOfDay() const override { return replay_.readingMicrosOfDay(); }

  // Shows what changed since the last poll: the picture the game ended on.
  void present() { display_.show(screen_); }

 private:
  Screen& screen_;
  ScriptInput replay_;  // the replay's keys and clock
  PageDisplay display_{nullptr};
  double lastYieldMillis_;
};

}  // namespace herd
