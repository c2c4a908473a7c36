// Replays watched on a page: the page loads this module only when a replay is to be watched,
// and gives it one replay after another, each a fresh launch of the game.
#include <string>
#include <utility>

#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "platform/web/web_bridge.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_replay_platform.h"
#include "runs/whole_run.h"

namespace {

// Watches the replay of `size` bytes the page has ready; none when it is not above 0.
void watch(int size) {
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) herd_web_take_replay(bytes.data(), size);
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
    const herd::RunResult run = herd::playWholeRun(platform);
    if (herd_web_leaving()) return;
    // The last picture stays on the field.
    platform.present();
    herd_web_watch_ended(herd::pageFields(run.verdict()).c_str());
  }
  herd::waitForPlayAgain();
}

}  // namespace

int main() {
  for (;;) {
    // The next replay to watch, once the page has one.
    watch(herd_web_next_game());
  }
}
