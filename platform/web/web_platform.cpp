#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <cmath>

#include "platform/changes.h"
#include "platform/keys.h"
#include "tools/herd_sim/check.h"

// The page's side, in web_library.js.
extern "C" {
void herd_web_start(const std::uint32_t* palette);
double herd_web_launch_micros_of_day();
void herd_web_present(const std::uint8_t* pixels, const int* rects, int count);
void herd_web_text(const char* lines, const char* seconds);
int herd_web_take_key(char* name, int size);
void herd_web_wait(double millis);
void herd_web_paused(int paused);
void herd_web_ended(int how, const char* message);
void herd_web_wait_for_restart();
int herd_web_leaving();
}

namespace herd {

namespace {

// What a name from the page asks of the pause. P and Pause (the keyboard's key, a gamepad's
// Start) switch it; the page sends Hidden when it is no longer seen and Resume when the
// player taps the paused field.
enum class PauseRequest { None, Switch, Hold, Release };

PauseRequest pauseRequestOf(const std::string& name) {
  if (name == "P" || name == "p" || name == "Pause") return PauseRequest::Switch;
  if (name == "Hidden") return PauseRequest::Hold;
  if (name == "Resume") return PauseRequest::Release;
  return PauseRequest::None;
}

}  // namespace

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

bool presentChanges(Screen& screen) {
  const std::vector<Rect> areas = joinChanges(screen.takeChanges());
  if (areas.empty()) return false;
  std::vector<int> flat;
  flat.reserve(areas.size() * 4);
  for (const Rect& r : areas) flat.insert(flat.end(), {r.x, r.y, r.width, r.height});
  herd_web_present(screen.pixels(), flat.data(), static_cast<int>(areas.size()));
  return true;
}

void WebPlatform::present() {
  if (!presentChanges(screen())) return;
  // The text on the screen (the report) goes to the page as words as well.
  std::vector<std::string> lines = screen().printedLines();
  if (lines != toldLines_) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    herd_web_text(joined.c_str(), reportedTime(lines).c_str());
    toldLines_ = std::move(lines);
  }
}

std::string WebPlatform::takeName() {
  char name[16];
  if (herd_web_take_key(name, sizeof name) > 0) return name;
  // No busy loop: the game only needs to look again when a name comes or the clock steps;
  // while paused the clock never steps, and only the page wakes it.
  const std::int64_t at = now();
  const auto step = clock_.nextStepAfter(at);
  herd_web_wait(step ? static_cast<double>(*step - at) / 1000.0 : -1.0);
  return herd_web_take_key(name, sizeof name) > 0 ? name : "";
}

void WebPlatform::setPaused(bool paused) {
  if (paused == clock_.paused()) return;
  if (paused)
    clock_.pause(now());
  else
    clock_.resume(now());
  herd_web_paused(paused ? 1 : 0);
}

std::string WebPlatform::nextKey() {
  for (;;) {
    const std::string name = takeName();
    // The clock stepped with no key: the pass goes on without one. Paused, the clock never
    // steps, and only the page leaving this game for another ends the wait.
    if (name.empty()) {
      if (clock_.paused() && !herd_web_leaving()) continue;
      return "";
    }
    switch (pauseRequestOf(name)) {
      case PauseRequest::Switch:
        setPaused(!clock_.paused());
        continue;
      case PauseRequest::Hold:
        setPaused(true);
        continue;
      case PauseRequest::Release:
        setPaused(false);
        continue;
      case PauseRequest::None:
        break;
    }
    // Names the shared key table does not know never reach the game.
    const auto key = keyFromName(name);
    if (!key) continue;
    if (!clock_.paused()) return *key;
    // While paused only Esc gets through, and ends the game at once.
    if (*key == std::string(1, kEscKey)) {
      setPaused(false);
      return *key;
    }
  }
}

std::string WebPlatform::pollKey() {
  present();
  const std::string key = nextKey();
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
