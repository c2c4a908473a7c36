// Pausing the window's game: P and a controller's Start (gamepad_test.cpp) hold the clock.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "game/game.h"
#include "machine/clock_model.h"
#include "machine/keys.h"
#include "platform/sdl/sdl_platform.h"
#include "runs/verdict.h"
#include "tests/sdl/sdl_fixture.h"

namespace herd {
namespace {

using test::pushKeyDown;
using test::pushText;
using test::shownAt;

// P as a keyboard sends it: a key event and the letter it types.
void pushP(bool shift = false) {
  pushKeyDown(SDLK_p, SDL_SCANCODE_P, shift ? KMOD_LSHIFT : KMOD_NONE);
  pushText(shift ? "P" : "p");
}

void pushEsc() {
  pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
}

// Sends P (resume) and then the keys given, from SDL's timer thread after a delay, as a
// player coming back would.
struct LateKeys {
  std::vector<std::string> text;
};

Uint32 resumeLater(Uint32, void* param) {
  const auto* late = static_cast<const LateKeys*>(param);
  pushP(true);
  for (const std::string& t : late->text) pushText(t.c_str());
  return 0;
}

constexpr Uint32 kPausedMs = 1500;

class Pause : public test::DummyVideo {
 protected:
  void SetUp() override {
    DummyVideo::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
  }
};

TEST_F(Pause, KeysWhilePausedAreDroppedAndPNeverReachesTheGame) {
  SdlPlatform p;
  pushText("j");
  pushP();
  pushText("l");  // dropped: paused
  pushKeyDown(SDLK_UP, SDL_SCANCODE_UP);
  pushP(true);
  pushText("k");
  pushText("pP");  // the letters typed without their key events are no keys for the game
  EXPECT_EQ(p.pollKey(), "j");
  EXPECT_EQ(p.pollKey(), "k");
  EXPECT_FALSE(p.clock().paused());
  EXPECT_EQ(p.pollKey(), "");
  // Held down, P does not flicker between the two.
  pushP();
  pushKeyDown(SDLK_p, SDL_SCANCODE_P, KMOD_NONE, true);
  pushText("p");
  pushEsc();
  EXPECT_EQ(p.pollKey(), "\x1b");
  EXPECT_TRUE(p.clock().paused());
}

TEST_F(Pause, EscWhilePausedEndsTheGameAtOnceAndKeysHeldBackStay) {
  SdlPlatform p;
  GameState g;
  // The "~" queued before the pause waits for it to end; Esc goes ahead of it.
  const Outcome out = [&] {
    struct EscAtFirstTick : GameObserver {
      bool sent = false;
      void ticked(const GameState&) override {
        if (sent) return;
        sent = true;
        pushText("~");
        pushP();
        pushEsc();
      }
    } escape;
    return playGame(g, p, &escape);
  }();
  EXPECT_EQ(out.how, EndHow::Esc);
  EXPECT_TRUE(p.clock().paused());
  EXPECT_TRUE(p.screen().printedLines().empty()) << "no report: the ~ never went through";
}

TEST_F(Pause, NothingMovesAndThePausedTimeIsLeftOutOfTheReport) {
  SdlPlatform p;
  GameState g;
  LateKeys late{{"~", "z"}};
  struct Watch : GameObserver {
    SdlPlatform* p;
    LateKeys* late;
    int ticks = 0, ticksWhilePaused = 0;
    bool pauseSent = false;
    void ticked(const GameState&) override {
      ++ticks;
      if (p->clock().paused()) ++ticksWhilePaused;
      if (ticks == 3 && !pauseSent) {
        pauseSent = true;
        pushP();
        ASSERT_NE(SDL_AddTimer(kPausedMs, resumeLater, late), 0) << SDL_GetError();
      }
    }
  } watch;
  watch.p = &p;
  watch.late = &late;
  const auto began = std::chrono::steady_clock::now();
  const Outcome out = playGame(g, p, &watch);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_EQ(out.how, EndHow::Tilde);
  EXPECT_EQ(watch.ticksWhilePaused, 0);

  // The report's time is the game's clock from launch to "~", which left out the pause: the
  // game ran three ticks and a little, well under the pause's length.
  const std::string reported = reportedTime(p.screen().printedLines());
  ASSERT_FALSE(reported.empty());
  const double seconds = std::stod(reported);
  const double wall = std::chrono::duration<double>(ended - began).count();
  EXPECT_GE(wall, kPausedMs / 1000.0);
  EXPECT_LT(seconds, wall - kPausedMs / 1000.0 + 0.5)
      << "reported " << reported << " s of a " << wall << " s run paused for " << kPausedMs / 1000.0
      << " s";
  // The game's own clock, to the microsecond: the run's time less the pause, and it ran.
  const double gameSeconds = (p.clock().microsOfDay() - p.clock().launchMicrosOfDay()) / 1e6;
  EXPECT_LT(gameSeconds, wall - kPausedMs / 1000.0 + 0.5);
  EXPECT_GT(gameSeconds, 0.1) << "three ticks take 0.16 s";
}

TEST_F(Pause, TheFieldShowsDimmedUnderANoticeAndTheScreenKeepsTheGamesPicture) {
  SdlPlatform p;
  p.setColor(14);
  p.plotPoint({0, 0});
  p.pollKey();
  const Layout& l = p.presenter().layout();
  ASSERT_EQ(shownAt(p.window(), l.left, l.top), kPalette[14]);
  EXPECT_STREQ(SDL_GetWindowTitle(p.window()), "herd");

  pushP();
  pushEsc();
  ASSERT_EQ(p.pollKey(), "\x1b");
  EXPECT_STREQ(SDL_GetWindowTitle(p.window()), "herd (paused)");
  EXPECT_EQ(p.screen().pixel(0, 0), 14) << "the game's screen was drawn on";
  const std::uint32_t dim = shownAt(p.window(), l.left, l.top);
  EXPECT_NE(dim, kPalette[14]);
  EXPECT_LT(dim & 0xFF0000, kPalette[14] & 0xFF0000) << std::hex << dim;
  // The notice: white letters on black in the middle of the field.
  int white = 0, black = 0;
  for (int y = 224; y < 256; ++y)
    for (int x = 272; x < 368; ++x) {
      const std::uint32_t c = shownAt(p.window(), l.left + x * l.scale, l.top + y * l.scale);
      white += c == 0xFFFFFF;
      black += c == 0;
    }
  EXPECT_GT(white, 200);
  EXPECT_GT(black, 1000);

  pushP();
  pushText("a");
  ASSERT_EQ(p.pollKey(), "a");
  EXPECT_EQ(shownAt(p.window(), l.left, l.top), kPalette[14]);
  EXPECT_EQ(shownAt(p.window(), l.left + 300 * l.scale, l.top + 240 * l.scale), 0u);
  EXPECT_STREQ(SDL_GetWindowTitle(p.window()), "herd");
}

}  // namespace
}  // namespace herd
