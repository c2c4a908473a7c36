#include "platform/web/web_replay_platform.h"

#include <emscripten.h>

#include <utility>

#include "platform/web/web_bridge.h"
#include "platform/web/web_platform.h"

namespace herd {

namespace {

// The longest the page goes without a frame when the replay is behind its clock (a slow
// machine, a tab that was in the background): it catches up in slices of this.
constexpr double kLongestBusyMillis = 50;

void leaveIfAsked() {
  if (herd_web_leaving()) throw RunEnd{EndHow::Closed, 0, ""};
}

}  // namespace

WebReplayPlatform::WebReplayPlatform(ScriptSettings settings)
    : replay_(std::move(settings)), lastYieldMillis_(emscripten_get_now()) {
  herd_web_start(kPalette.data());
  herd_web_watch_begin();
  screen().trackChanges(true);
}

float WebReplayPlatform::clockSeconds() {
  return replay_.clockSeconds();
}

void WebReplayPlatform::present() {
  presentChanges(screen());
}

std::string WebReplayPlatform::pollKey() {
  present();
  leaveIfAsked();
  // Only a poll still to come is waited for: one the clock has passed (the same step as the
  // one before, or a replay that is behind) is taken at once.
  if (const auto next = replay_.nextPollMicros()) {
    const double due = static_cast<double>(*next);
    while (herd_web_watch_now() < due) {
      herd_web_watch_wait(due);
      lastYieldMillis_ = emscripten_get_now();
      leaveIfAsked();
    }
  }
  if (emscripten_get_now() - lastYieldMillis_ > kLongestBusyMillis) {
    herd_web_watch_wait(herd_web_watch_now());
    lastYieldMillis_ = emscripten_get_now();
    leaveIfAsked();
  }
  return replay_.pollKey();
}

}  // namespace herd
