// herd on a page: one game after another, each a fresh launch, as the player asks for them:
// a game to play, or a replay to watch.
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "platform/replay_recorder.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_replay_platform.h"
#include "tools/herd_sim/check.h"

// The page's side of replays, in web_replay_library.js.
extern "C" {
int herd_web_next_game();
void herd_web_take_replay(char* bytes, int size);
int herd_web_leaving();
void herd_web_when(char* text, int size);
void herd_web_recorded(const char* replay, const char* verdict);
void herd_web_watch_ended(const char* verdict);
void herd_web_watch_failed(const char* message);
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
    const herd::Verdict verdict = herd::checkVerdict(outcome, printed, watch.tildeRead());
    const herd::ReplayHeader header{now(), "the page", HERD_VERSION, herd::reportedTime(printed)};
    herd_web_recorded(platform.recorder().text(header).c_str(), verdict.line.c_str());
  }
  herd::showEnd(outcome.how, outcome.message);
  herd::waitForPlayAgain();
}

void watch(const std::string& bytes) {
  herd::MemoryPlatform::Settings settings;
  try {
    settings = herd::parseScript(bytes);
  } catch (const herd::ScriptError& e) {
    herd_web_watch_failed(e.what());
    herd::waitForPlayAgain();
    return;
  }
  {
    herd::WebReplayPlatform platform(std::move(settings));
    auto state = std::make_unique<herd::GameState>();
    herd::TildeWatch tilde(nullptr);
    const herd::Outcome outcome = herd::playGame(*state, platform, &tilde);
    if (herd_web_leaving()) return;
    // The last picture stays on the field.
    platform.present();
    const herd::Verdict verdict =
        herd::checkVerdict(outcome, platform.screen().printedLines(), tilde.tildeRead());
    herd_web_watch_ended(verdict.line.c_str());
  }
  herd::waitForPlayAgain();
}

}  // namespace

int main() {
  for (;;) {
    // What the page asks for next: the bytes of a replay to watch, or a game to play.
    const int size = herd_web_next_game();
    if (size < 0) {
      play();
      continue;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) herd_web_take_replay(bytes.data(), size);
    watch(bytes);
  }
}
