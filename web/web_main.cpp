// herd on a page: one game after another, each a fresh launch, as the player asks for them.
// Replays are watched by a module of their own (web_watch_main.cpp), which the page loads only
// when it needs it.
#include <string>

#include "game/game.h"
#include "platform/web/web_bridge.h"
#include "platform/web/web_platform.h"
#include "replay/replay_recorder.h"
#include "runs/whole_run.h"

namespace {

// The local time of day on the page, for the replay's header.
std::string now() {
  char text[64];
  herd_web_when(text, sizeof text);
  return text;
}

void play() {
  herd::Outcome outcome{herd::EndHow::Error, ""};
  {
    herd::WebPlatform platform(herd::reportedTime);
    const herd::RunResult run = herd::playWholeRun(platform);
    outcome = run.outcome;
    if (herd_web_leaving()) return;
    const herd::ReplayHeader header{now(), "the page", HERD_VERSION, run.reported};
    herd_web_recorded(platform.recorder().text(header).c_str(),
                      herd::pageFields(run.verdict()).c_str());
  }
  herd::showEnd(outcome.how, outcome.message);
  herd::waitForPlayAgain();
}

}  // namespace

int main() {
  for (;;) {
    // Waits until the page asks for a game: at once on a plain visit, after the player chose
    // to play on one that showed a replay.
    herd_web_next_game();
    play();
  }
}
