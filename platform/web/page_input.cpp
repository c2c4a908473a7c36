#include "platform/web/page_input.h"

#include <optional>

#include "frontend/pause_rule.h"
#include "machine/keys.h"
#include "platform/run_end.h"
#include "platform/web/web_bridge.h"

namespace herd {

PageInput::PageInput(Screen& screen, ReportTimeOf reportTimeOf)
    : screen_(screen),
      clock_(static_cast<std::int64_t>(herd_web_launch_micros_of_day())),
      display_(reportTimeOf) {}

std::string PageInput::takeName() {
  char name[16];
  if (herd_web_take_key(name, sizeof name) > 0) return name;
  // No busy loop: the game only needs to look again when a name comes or it is owed its next
  // pass; while paused that never comes, and only the page wakes it.
  const std::optional<double> wait = millisToNextPass(clock_, now());
  herd_web_wait(wait ? *wait : -1.0);
  return herd_web_take_key(name, sizeof name) > 0 ? name : "";
}

void PageInput::setPaused(bool paused) {
  if (paused == clock_.paused()) return;
  if (paused)
    clock_.pause(now());
  else
    clock_.resume(now());
  herd_web_paused(paused ? 1 : 0);
}

std::string PageInput::nextKey() {
  for (;;) {
    const std::string name = takeName();
    // The clock stepped with no key: the pass goes on without one. Paused, the clock never
    // steps, and only the page leaving this game for another ends the wait.
    if (name.empty()) {
      if (clock_.paused() && !herd_web_leaving()) continue;
      return "";
    }
    switch (pauseRequestOf(name)) {
      case PauseRequest::Switch:
        setPaused(!clock_.paused());
        continue;
      case PauseRequest::Hold:
        setPaused(true);
        continue;
      case PauseRequest::Release:
        setPaused(false);
        continue;
      case PauseRequest::None:
        break;
    }
    // Names the shared key table does not know never reach the game.
    const auto key = keyFromName(name);
    if (!key || !reachesGame(*key, clock_.paused())) continue;
    // While paused only Esc gets through, and ends the game at once.
    setPaused(false);
    return *key;
  }
}

std::string PageInput::pollKey() {
  display_.show(screen_);
  const std::string key = nextKey();
  // The readings of this pass are those of the moment its key was taken.
  clock_.advanceTo(now());
  // The page wants something else on the field (a replay, a new game): this game ends here.
  if (herd_web_leaving()) throw RunEnd{EndHow::Closed, ""};
  return key;
}

}  // namespace herd
