#include "platform/sdl/sdl_replay_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "tests/sdl/sdl_fixture.h"

namespace herd {
namespace {

using test::pushKeyDown;
using test::pushText;
using test::pushWindowEvent;

// A script that polls every millisecond for 1.5 s of virtual time, with a key in it.
constexpr char kScript[] = "start 100\npoll 0.001\nat 0.2 L\nat 0.9 K\nuntil 1.5\n";
// Must equal the "until" of kScript, since the expected durations are worked out from it.
constexpr double kScriptSeconds = 1.5;

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A timer callback, run on SDL's own thread; SDL_PushEvent may be called from there. Returning 0
// cancels the timer, so it fires once.
Uint32 pushSpace(Uint32, void*) {
  pushKeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE);
  return 0;
}

class Watching : public test::DummyVideo {
 protected:
  void SetUp() override {
    DummyVideo::SetUp();
    // SDL_AddTimer needs this subsystem. The base SetUp comes first, so the driver is chosen
    // before any test starts video.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
  }
};

TEST_F(Watching, PlaysAsHerdSimDoesPacedAndWithoutSpinning) {
  MemoryPlatform sim(parseScript(kScript));
  GameState simState;
  const Outcome simOut = playGame(simState, sim);

  constexpr double kSpeed = 4;
  SdlReplayPlatform p(parseScript(kScript), kSpeed);
  GameState g;
  // The game's keys reach nothing: this "~" would end the game and show the report.
  pushText("~");
  const auto began = std::chrono::steady_clock::now();
  const Outcome out = playGame(g, p);
  const double wall = secondsSince(began);
  EXPECT_EQ(out.how, simOut.how);
  const std::size_t size = std::size_t{Screen::kWidth} * Screen::kHeight;
  EXPECT_TRUE(std::equal(p.screen().pixels(), p.screen().pixels() + size, sim.screen().pixels()))
      << "not the screen herd-sim ends on";
  EXPECT_EQ(g.dog.vx, simState.dog.vx);
  EXPECT_EQ(p.replay().polls(), sim.polls());
  EXPECT_FALSE(p.stoppedByViewer());
  // 1.5 s at four times the speed is 0.375 s; 95% of that, about 0.356 s, is the least accepted.
  EXPECT_GE(wall, kScriptSeconds / kSpeed * 0.95) << "not paced to the real clock";
  // At the speed asked for: the last poll that waited was due at its moment over the speed.
  const SdlReplayPlatform::Pace pace = p.lastPace();
  EXPECT_GT(pace.replayMicros, kScriptSeconds * 1e6 * 0.9);
  // Rounding up keeps a poll from being due too early: 1,400,001 microseconds of replay at speed 4
  // is 350,000.25, so it is due at 350,001.
  EXPECT_EQ(pace.dueMicros, static_cast<std::int64_t>(std::ceil(pace.replayMicros / kSpeed)));
  // One wait a clock step (18.2 a second), not one a poll (a thousand a second).
  EXPECT_LE(p.waits(), static_cast<std::int64_t>(kScriptSeconds * 18.2 * 2 + 4))
      << p.replay().polls() << " polls";
}

TEST_F(Watching, SpacePausesTheReplayAndThePauseIsNotWatchedTime) {
  constexpr Uint32 kPausedMs = 600;
  constexpr double kSpeed = 16;
  SdlReplayPlatform p(parseScript(kScript), kSpeed);
  GameState g;
  struct PauseAtFirstTick : GameObserver {
    SdlReplayPlatform* p;
    bool sent = false;
    int ticksWhilePaused = 0;
    void ticked(const GameState&) override {
      if (p->paused()) ++ticksWhilePaused;
      if (sent) return;
      sent = true;
      pushKeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE);
      SDL_AddTimer(kPausedMs, pushSpace, nullptr);
    }
  } watch;
  watch.p = &p;
  const Outcome out = playGame(g, p, &watch);
  EXPECT_EQ(out.how, EndHow::Until);
  EXPECT_EQ(watch.ticksWhilePaused, 0);
  EXPECT_FALSE(p.paused());
  // The pause is not watched time: the replay's last poll was due no sooner than its moment
  // over the speed plus the whole pause (later only where a busy machine held the replay back
  // before it). Both are readings of the platform's own clock, so a busy machine cannot make
  // this false; a pause counted as watched time would.
  ASSERT_GT(p.pausedMicros(), 0);
  const SdlReplayPlatform::Pace pace = p.lastPace();
  EXPECT_GT(pace.replayMicros, kScriptSeconds * 1e6 * 0.9);
  EXPECT_GE(pace.dueMicros,
            static_cast<std::int64_t>(std::ceil(pace.replayMicros / kSpeed)) + p.pausedMicros());
  EXPECT_STREQ(SDL_GetWindowTitle(p.window()), "herd: replay");
}

TEST_F(Watching, EscStopsAtOnceAndTheEndIsNotShown) {
  // An hour of script at normal speed, so ending within 30 s can only come from the Esc.
  SdlReplayPlatform p(parseScript("start 100\npoll 0.001\nuntil 3600\n"), 1);
  GameState g;
  pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  const auto began = std::chrono::steady_clock::now();
  const Outcome out = playGame(g, p);
  EXPECT_EQ(out.how, EndHow::Closed);
  EXPECT_TRUE(p.stoppedByViewer());
  p.showEnded();  // returns at once
  EXPECT_LT(secondsSince(began), 30);
}

TEST_F(Watching, AtTheEndThePictureStaysUntilZEscOrClosing) {
  const auto ended = [](const std::function<void(SdlReplayPlatform&)>& leave) {
    SdlReplayPlatform p(parseScript("replay 1\nstart 100\npass 5 L 3 ~ 2\n"), 16);
    GameState g;
    const Outcome out = playGame(g, p);
    EXPECT_EQ(out.how, EndHow::Until) << "stopped at the report";
    EXPECT_EQ(p.screen().printedLines().front(), "DONE");
    // Keys that do not leave first; the title says it is over.
    pushText("a");
    pushKeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE);
    // Pushed last, behind keys that must not leave. Had one of them ended the wait, this event
    // would still be queued.
    leave(p);
    p.showEnded();
    EXPECT_STREQ(SDL_GetWindowTitle(p.window()), "herd: replay ended");
    EXPECT_FALSE(p.paused());
    // With no buffer and SDL_PEEKEVENT this counts the queued events without removing them.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0)
        << "left before the last key";
  };
  ended([](SdlReplayPlatform&) { pushText("z"); });
  ended([](SdlReplayPlatform&) { pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
  ended([](SdlReplayPlatform& p) { pushWindowEvent(p.window(), SDL_WINDOWEVENT_CLOSE); });
}

}  // namespace
}  // namespace herd
