#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <cmath>
#include <vector>

#include "platform/changes.h"
#include "platform/keys.h"

// The page's side, in web_library.js.
extern "C" {
void herd_web_start(const std::uint32_t* palette);
double herd_web_launch_micros_of_day();
void herd_web_present(const std::uint8_t* pixels, const int* rects, int count);
int herd_web_take_key(char* name, int size);
void herd_web_wait(double millis);
void herd_web_ended(int how, const char* message);
void herd_web_wait_for_restart();
int herd_web_leaving();
}

namespace herd {

WebPlatform::WebPlatform()
    : launchMillis_(emscripten_get_now()),
      clock_(static_cast<std::int64_t>(herd_web_launch_micros_of_day())),
      recorder_(clock_.launchMicrosOfDay()) {
  herd_web_start(kPalette.data());
  screen().trackChanges(true);
}

std::int64_t WebPlatform::now() const {
  return static_cast<std::int64_t>(std::floor((emscripten_get_now() - launchMillis_) * 1000.0));
}

float WebPlatform::clockSeconds() {
  return clock_.reading();
}

void WebPlatform::present() {
  const std::vector<Rect> areas = joinChanges(screen().takeChanges());
  if (areas.empty()) return;
  std::vector<int> flat;
  flat.reserve(areas.size() * 4);
  for (const Rect& r : areas) flat.insert(flat.end(), {r.x, r.y, r.width, r.height});
  herd_web_present(screen().pixels(), flat.data(), static_cast<int>(areas.size()));
}

std::string WebPlatform::takeKey() {
  char name[16];
  // Names the shared key table does not know never reach the queue.
  while (herd_web_take_key(name, sizeof name) > 0)
    if (auto key = keyFromName(name)) return *key;
  return "";
}

std::string WebPlatform::pollKey() {
  present();
  std::string key = takeKey();
  // No busy loop: the game only needs to look again when a key comes or the clock steps.
  if (key.empty()) {
    const std::int64_t at = now();
    if (const auto step = clock_.nextStepAfter(at)) {
      herd_web_wait(static_cast<double>(*step - at) / 1000.0);
      key = takeKey();
    }
  }
  // The readings of this pass are those of the moment its key was taken.
  clock_.advanceTo(now());
  // The page wants something else on the field (a replay, a new game): this game ends here.
  if (herd_web_leaving()) throw RunEnd{EndHow::Closed, 0, ""};
  recorder_.pass(clock_.microsOfDay(), key);
  return key;
}

void showEnd(EndHow how, const std::string& message) {
  herd_web_ended(static_cast<int>(how), message.c_str());
}

void waitForPlayAgain() {
  herd_web_wait_for_restart();
}

}  // namespace herd
