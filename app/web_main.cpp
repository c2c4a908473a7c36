// herd on a page: one game after another, each a fresh launch, as the player asks for them.
#include <memory>

#include "game/game.h"
#include "platform/web/web_platform.h"

int main() {
  for (;;) {
    herd::Outcome outcome{herd::EndHow::Error, 1, ""};
    {
      herd::WebPlatform platform;
      auto state = std::make_unique<herd::GameState>();
      outcome = herd::playGame(*state, platform);
    }
    herd::showEnd(outcome.how, outcome.message);
    herd::waitForPlayAgain();
  }
}
