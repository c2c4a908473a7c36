// The page's platform in process, on Node, with a fake page (fake_page_library.js): the keys
// it hands the game through the pause, what it records, the text it tells the page, and the
// gamepad's exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/keys.h"
#include "platform/web/web_platform.h"

extern "C" {
void fake_page_send(const char* name);
int fake_page_paused_count();
int fake_page_paused_at(int i);
int fake_page_presents();
int fake_page_texts();
void fake_page_last_text(int seconds, char* buffer, int size);
const char* herd_pad_button_key(int index);
const char* herd_pad_stick_key(int vertical, int side);
int herd_stick_side(int held, double value);
double herd_replay_start_micros(const char* text, int size);
}

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  }
}

void send(std::initializer_list<const char*> names) {
  for (const char* name : names) fake_page_send(name);
}

// A stand-in for the report's reader: the time is what follows "took " on a line.
std::string timeAfterTook(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find("took ");
    if (at != std::string::npos) return line.substr(at + 5, line.find(' ', at + 5) - at - 5);
  }
  return "";
}

std::string lastText(bool seconds) {
  char text[256];
  fake_page_last_text(seconds ? 1 : 0, text, sizeof text);
  return text;
}

std::string shown(const std::string& key) {
  return key.empty() ? "(none)" : herd::keyName(key);
}

void pauseLetsOnlyEscThrough() {
  herd::WebPlatform platform(timeAfterTook);
  platform.setGraphicsMode();
  platform.setColor(14);
  platform.drawLine({10, 10}, {40, 20});
  send({"L", "P", "K", "Space", "Bogus", "Esc"});
  std::string first = platform.pollKey();
  check(first == "L", "the first key, L, reaches the game: got " + shown(first));
  // P pauses; K and Space are dropped while paused, a name the key table lacks always is; Esc
  // gets through and ends the pause.
  std::string second = platform.pollKey();
  check(second == std::string(1, herd::kEscKey),
        "Esc gets through the pause: got " + shown(second));
  check(fake_page_paused_count() == 2 && fake_page_paused_at(0) == 1 && fake_page_paused_at(1) == 0,
        "the page is told of the pause and of its end");
  check(fake_page_presents() == 1, "the line drawn reaches the canvas, once");
  const std::string replay = platform.recorder().text({"now", "the test", "0", ""});
  const std::string passes = replay.substr(replay.find("\npass"));
  check(passes.find('L') != std::string::npos && passes.find("Esc") != std::string::npos,
        "the recording holds L and Esc:\n" + replay);
  check(passes.find('K') == std::string::npos && passes.find("Space") == std::string::npos,
        "the keys dropped by the pause are not recorded:\n" + replay);
}

void hiddenHoldsAndResumeReleases() {
  herd::WebPlatform platform(timeAfterTook);
  // Hidden holds the pause however often it comes; only Resume lets it go.
  send({"Hidden", "J", "Hidden", "Resume", "I"});
  const int before = fake_page_paused_count();
  std::string key = platform.pollKey();
  check(key == "I", "the key after Resume reaches the game: got " + shown(key));
  check(fake_page_paused_count() - before == 2,
        "one pause and one resume for Hidden, Hidden, Resume");
}

void textToldWithItsReportTime() {
  herd::WebPlatform platform(timeAfterTook);
  platform.setGraphicsMode();
  const int before = fake_page_texts();
  platform.printText("You took 42.3 seconds.", true);
  send({"z", "z"});
  platform.pollKey();
  check(fake_page_texts() == before + 1, "the report's lines are told to the page");
  check(lastText(false) == "You took 42.3 seconds.\n", "the lines told: " + lastText(false));
  check(lastText(true) == "42.3", "the report's time told with them: " + lastText(true));
  // Unchanged text is not told again, however often the screen is shown.
  platform.drawLine({10, 10}, {40, 20});
  platform.pollKey();
  check(fake_page_texts() == before + 1, "unchanged lines are told once");
  platform.printText("Press any key", true);
  send({"z"});
  platform.pollKey();
  check(fake_page_texts() == before + 2 && lastText(true) == "42.3",
        "new lines are told, with the report's time still among them");
}

void gamepadExports() {
  struct Case {
    int index;
    const char* key;
  };
  for (const Case& c :
       {Case{0, "Space"}, Case{1, "z"}, Case{8, "~"}, Case{9, "Pause"}, Case{12, "I"},
        Case{13, "K"}, Case{14, "J"}, Case{15, "L"}, Case{2, ""}, Case{16, ""}})
    check(std::strcmp(herd_pad_button_key(c.index), c.key) == 0,
          "standard button " + std::to_string(c.index) + " gives '" + c.key + "'");
  check(std::strcmp(herd_pad_stick_key(1, -1), "I") == 0, "the stick pushed up gives I");
  check(std::strcmp(herd_pad_stick_key(0, 1), "L") == 0, "the stick pushed right gives L");
  check(
      herd_stick_side(0, 0.6) == 1 && herd_stick_side(1, 0.4) == 1 && herd_stick_side(1, 0.2) == 0,
      "the stick's rule: past half-way presses, back under 0.3 lets go");
}

}  // namespace

// The page places a replay on a board by the start the game's module reads, within the bytes
// it is given.
void replayStartExport() {
  struct Case {
    const char* text;
    int size;
    double micros;
  };
  const std::string replay = "replay 1\nstart 40000.5\npass L\nstart 1\n";
  for (const Case& c : {Case{replay.c_str(), static_cast<int>(replay.size()), 40000500000.0},
                        Case{"replay 1\nstart 86400\n", 21, -1}, Case{"replay 1\n", 9, -1},
                        Case{replay.c_str(), 12, -1}}) {
    check(herd_replay_start_micros(c.text, c.size) == c.micros,
          std::string("the start of ") + std::string(c.text, static_cast<std::size_t>(c.size)));
  }
}

int main() {
  pauseLetsOnlyEscThrough();
  hiddenHoldsAndResumeReleases();
  textToldWithItsReportTime();
  gamepadExports();
  replayStartExport();
  std::printf(failures ? "%d failed\n" : "all passed\n", failures);
  return failures ? 1 : 0;
}
