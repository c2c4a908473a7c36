// Replays watched on a page: the page loads this module only when a replay is to be watched,
// and gives it one replay after another, each a fresh launch of the game.
#include <memory>
#include <string>
#include <utility>

#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_replay_platform.h"
#include "platform/web/web_verdict.h"

// The page's side of replays, in web_replay_library.js.
extern "C" {
int herd_web_next_game();
void herd_web_take_replay(char* bytes, int size);
int herd_web_leaving();
void herd_web_watch_ended(const char* kind, const char* seconds, const char* message);
void herd_web_watch_failed(const char* message);
}

namespace {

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
    const herd::PageVerdict verdict =
        herd::pageVerdict(outcome, platform.screen().printedLines(), tilde.tildeRead());
    herd_web_watch_ended(verdict.kind.c_str(), verdict.seconds.c_str(), verdict.message.c_str());
  }
  herd::waitForPlayAgain();
}

}  // namespace

int main() {
  for (;;) {
    // The bytes of the next replay to watch, once the page has one.
    const int size = herd_web_next_game();
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) herd_web_take_replay(bytes.data(), size);
    watch(bytes);
  }
}
