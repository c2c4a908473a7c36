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
}

namespace herd {

namespace {

WebClock launchClock() {
  return WebClock(static_cast<std::int64_t>(herd_web_launch_micros_of_day()), emscripten_get_now());
}

}  // namespace

WebPlatform::WebPlatform() : clock_(launchClock()) {
  herd_web_start(kPalette.data());
  screen().trackChanges(true);
}

float WebPlatform::clockSeconds() {
  return clock_.secondsAt(emscripten_get_now());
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
    const double now = emscripten_get_now();
    const double step = clock_.nextStepAfter(now);
    herd_web_wait(step - now);
    key = takeKey();
  }
  return key;
}

void showEnd(EndHow how, const std::string& message) {
  herd_web_ended(static_cast<int>(how), message.c_str());
}

void waitForPlayAgain() {
  herd_web_wait_for_restart();
}

}  // namespace herd
