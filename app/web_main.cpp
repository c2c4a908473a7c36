// herd on a page: one game after another, each a fresh launch, as the player asks for them.
// Replays are watched by a module of their own (web_watch_main.cpp), which the page loads only
// when it needs it.
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/replay_recorder.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_verdict.h"

// The page's side of replays, in web_replay_library.js.
extern "C" {
int herd_web_next_game();
int herd_web_leaving();
void herd_web_when(char* text, int size);
void herd_web_recorded(const char* replay, const char* kind, const char* seconds,
                       const char* message);
}

namespace {

// The local time of day on the page, for the replay's header.
std::string now() {
  char text[64];
  herd_web_when(text, sizeof text);
  return text;
}

void play() {
  herd::Outcome outcome{herd::EndHow::Error, 1, ""};
  {
    herd::WebPlatform platform;
    auto state = std::make_unique<herd::GameState>();
    herd::TildeWatch watch(nullptr);
    outcome = herd::playGame(*state, platform, &watch);
    if (herd_web_leaving()) return;
    const std::vector<std::string> printed = platform.screen().printedLines();
    const herd::PageVerdict verdict = herd::pageVerdict(outcome, printed, watch.tildeRead());
    const herd::ReplayHeader header{now(), "the page", HERD_VERSION, herd::reportedTime(printed)};
    herd_web_recorded(platform.recorder().text(header).c_str(), verdict.kind.c_str(),
                      verdict.seconds.c_str(), verdict.message.c_str());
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
