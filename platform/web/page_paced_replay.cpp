#include "platform/web/page_paced_replay.h"

#include <emscripten.h>

#include <optional>
#include <utility>

#include "frontend/replay_pace.h"
#include "machine/since_launch.h"
#include "platform/run_end.h"
#include "platform/web/web_bridge.h"

namespace herd {

namespace {

// The longest the page goes without a frame when the replay is behind its clock (a slow
// machine, a tab that was in the background): it catches up in slices of this.
constexpr double kLongestBusyMillis = 50;

void leaveIfAsked() {
  if (herd_web_leaving()) throw RunEnd{EndHow::Closed, ""};
}

// The watching clock: the real time since the replay began and the pace the page sets, which
// it keeps from one replay to the next (its speed; a new replay is not paused).
struct Watching {
  SinceLaunch began;
  ReplayPace pace;
};

Watching& watching() {
  static Watching w;
  return w;
}

}  // namespace

PagePacedReplay::PagePacedReplay(Screen& screen, ScriptSettings settings)
    : screen_(screen), replay_(std::move(settings)), lastYieldMillis_(emscripten_get_now()) {
  watching() = Watching{SinceLaunch(), ReplayPace(watching().pace.speed())};
}

std::string PagePacedReplay::pollKey() {
  present();
  leaveIfAsked();
  // Only a poll still to come is waited for: one the clock has passed (the same step as the
  // one before, or a replay that is behind) is taken at once.
  if (const auto next = replay_.nextPollMicros()) {
    for (;;) {
      const std::optional<std::int64_t> due = watching().pace.dueAt(*next);
      const std::int64_t at = watching().began.micros();
      if (due && at >= *due) break;
      herd_web_watch_wait(due ? static_cast<double>(*due - at) / 1000.0 : -1.0);
      lastYieldMillis_ = emscripten_get_now();
      leaveIfAsked();
    }
  }
  if (emscripten_get_now() - lastYieldMillis_ > kLongestBusyMillis) {
    herd_web_watch_wait(0);
    lastYieldMillis_ = emscripten_get_now();
    leaveIfAsked();
  }
  return replay_.pollKey();
}

}  // namespace herd

// The page's pause and speed for the replay watched (web/replay.js sets them through
// herdWatchPace).
extern "C" EMSCRIPTEN_KEEPALIVE void herd_watch_pace(int paused, double speed) {
  herd::ReplayPace& pace = herd::watching().pace;
  const std::int64_t at = herd::watching().began.micros();
  pace.setSpeed(speed, at);
  if (paused)
    pace.pause(at);
  else
    pace.resume(at);
}
