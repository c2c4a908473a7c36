#include "platform/sdl/sdl_gamepad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "machine/keys.h"
#include "platform/sdl/sdl_platform.h"
#include "tests/sdl/sdl_fixture.h"

namespace herd {
namespace {

// A run of one stick axis from the table the page's test reads too (tests/data/stick_runs.txt),
// and the presses it must give.
struct StickRun {
  std::string what;
  std::vector<int> values;
  std::vector<int> presses;
};

std::vector<StickRun> stickRuns() {
  std::ifstream in(HERD_TEST_DATA "/stick_runs.txt");
  EXPECT_TRUE(in) << "no stick_runs.txt";
  std::vector<StickRun> runs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':'), arrow = line.find("=>");
    EXPECT_TRUE(colon != std::string::npos && arrow != std::string::npos) << line;
    if (colon == std::string::npos || arrow == std::string::npos) continue;
    StickRun run{line.substr(0, colon), {}, {}};
    std::istringstream values(line.substr(colon + 1, arrow - colon - 1));
    for (int v; values >> v;) run.values.push_back(v);
    for (const char c : line.substr(arrow + 2))
      if (c == '+' || c == '-') run.presses.push_back(c == '+' ? 1 : -1);
    runs.push_back(run);
  }
  EXPECT_FALSE(runs.empty());
  return runs;
}

TEST(StickAxis, PressesOncePerPushPastHalfWay) {
  for (const StickRun& run : stickRuns()) {
    StickAxis axis;
    std::vector<int> got;
    for (const int v : run.values)
      if (const auto side = axis.move(v)) got.push_back(*side);
    EXPECT_EQ(got, run.presses) << run.what;
  }
}

// A game controller on SDL's virtual joystick driver, with every button and axis, plugged in
// for the test's time.
class VirtualPad {
 public:
  VirtualPad() {
    // SDL drops a controller's presses while none of its windows has the keyboard's focus,
    // and the dummy driver's window never has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "herd test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    EXPECT_TRUE(SDL_IsGameController(index)) << "no mapping for the virtual pad";
    index_ = index;
  }
  ~VirtualPad() {
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // A press and a release, each seen by SDL.
  void press(SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_PRESSED);
    // The press is seen before the release undoes it.
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(joystick_, button, SDL_RELEASED);
    SDL_PumpEvents();
  }
  void tilt(SDL_GameControllerAxis axis, int value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
    SDL_PumpEvents();
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  int index_ = -1;
};

class Gamepad : public test::DummyVideo {
 protected:
  static std::vector<std::string> drain(SdlPlatform& p) {
    std::vector<std::string> keys;
    for (std::string k = p.pollKey(); !k.empty(); k = p.pollKey()) keys.push_back(k);
    return keys;
  }
  static std::string key(const char* name) { return *keyFromName(name); }
};

TEST_F(Gamepad, ButtonsAndStickGiveTheGamesKeys) {
  SdlPlatform p;
  p.pollKey();
  // Plugged in after the game started.
  VirtualPad pad;
  p.pollKey();
  ASSERT_EQ(p.gamepads().open(), 1);

  for (const auto b : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                       SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                       SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_BACK,
                       SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_LEFTSHOULDER})
    pad.press(b);
  EXPECT_EQ(drain(p), (std::vector<std::string>{key("I"), key("J"), key("K"), key("L"),
                                                key("Space"), key("z"), key("~")}));

  // The left stick: one press a push; the right stick and the triggers steer nothing.
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, -30000);
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, 0);
  pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  pad.tilt(SDL_CONTROLLER_AXIS_RIGHTX, 30000);
  pad.tilt(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_EQ(drain(p), (std::vector<std::string>{key("L"), key("I"), key("K")}));
}

// The same runs through the window's whole path: SDL's events, the open controller, the keys
// the game reads.
TEST_F(Gamepad, TheStickRunsGiveTheirPressesAsKeys) {
  SdlPlatform p;
  VirtualPad pad;
  p.pollKey();
  for (const StickRun& run : stickRuns()) {
    for (const int v : run.values) pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, v);
    std::vector<std::string> want;
    for (const int side : run.presses) want.push_back(key(side < 0 ? "I" : "K"));
    EXPECT_EQ(drain(p), want) << run.what;
    pad.tilt(SDL_CONTROLLER_AXIS_LEFTY, 0);
    drain(p);
  }
}

TEST_F(Gamepad, UnpluggedItIsClosedAndAnotherCanCome) {
  SdlPlatform p;
  {
    VirtualPad pad;
    p.pollKey();
    EXPECT_EQ(p.gamepads().open(), 1);
  }
  p.pollKey();
  EXPECT_EQ(p.gamepads().open(), 0);
  VirtualPad again;
  p.pollKey();
  again.press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(drain(p), std::vector<std::string>{key("Space")});
}

TEST_F(Gamepad, StartPausesAndResumesTheGame) {
  SdlPlatform p;
  VirtualPad pad;
  p.pollKey();
  pad.press(SDL_CONTROLLER_BUTTON_START);
  pad.press(SDL_CONTROLLER_BUTTON_A);  // dropped while paused
  pad.press(SDL_CONTROLLER_BUTTON_START);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  EXPECT_EQ(drain(p), std::vector<std::string>{key("L")});
  EXPECT_FALSE(p.clock().paused());
}

TEST_F(Gamepad, AGameSteeredAndEndedFromThePad) {
  SdlPlatform p;
  VirtualPad pad;
  p.pollKey();
  GameState g;
  // Right twice, then "~" for the report and B ("z") to leave it.
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad.press(SDL_CONTROLLER_BUTTON_BACK);
  pad.press(SDL_CONTROLLER_BUTTON_B);
  const Outcome out = playGame(g, p);
  EXPECT_EQ(out.how, EndHow::Tilde);
  EXPECT_EQ(g.dog.vx, 1.0f);
  EXPECT_EQ(p.screen().printedLines().front(), "DONE");
}

}  // namespace
}  // namespace herd
