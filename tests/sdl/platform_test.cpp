/*
 * Drives the SDL platform through SDL's own event queue and checks the keys, clock readings,
 * window contents and game endings that result. The poll is where these meet: it takes the waiting
 * events, hands over one key, moves the clock reading on and presents what changed on the screen.
 * Pushed events wait in the queue, so a test can line up its input before the first poll or before
 * playGame. Events that must come later are pushed from an observer during the game. The last
 * tests start SdlVideo themselves under a changed environment, so they do without the fixture.
 */
#include "platform/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include "game/game.h"
#include "machine/clock_model.h"
#include "machine/keys.h"
#include "tests/sdl/sdl_fixture.h"

namespace herd {
namespace {

using test::pushKeyDown;
using test::pushText;
using test::pushWindowEvent;

class Sdl : public test::DummyVideo {
 protected:
  // The keys the platform hands over until the queue runs dry.
  static std::vector<std::string> drain(SdlPlatform& p) {
    std::vector<std::string> keys;
    // An empty string means that the poll found no key. That last poll also waits for a clock
    // step, so a drain takes a moment even on an empty queue.
    for (std::string k = p.pollKey(); !k.empty(); k = p.pollKey()) keys.push_back(k);
    return keys;
  }
};

TEST_F(Sdl, EachKeyArrivesOnceInOrder) {
  SdlPlatform p;
  // A letter comes as a key event and a text event, as a real keyboard sends it.
  pushKeyDown(SDLK_l, SDL_SCANCODE_L);
  pushText("l");
  // Shift by itself gives no key, so "L" comes straight after "l" in the expected list.
  pushKeyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  pushKeyDown(SDLK_l, SDL_SCANCODE_L, KMOD_LSHIFT);
  pushText("L");
  pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  pushKeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE);
  pushText(" ");
  pushKeyDown(SDLK_UP, SDL_SCANCODE_UP);
  pushKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
  // One text event with two characters has to come out as two keys, one a poll.
  pushText("~z");
  EXPECT_EQ(drain(p),
            (std::vector<std::string>{"l", "L", "\x1b", " ", scanKey(72), "\r", "~", "z"}));
}

TEST_F(Sdl, HeldKeysRepeatAsTheSystemRepeatsThem) {
  SdlPlatform p;
  for (int i = 0; i < 3; ++i) {
    // The last argument marks a repeat: false for the first press, true for the two after it.
    // Letters repeat through their text events, the arrow below through its key events.
    pushKeyDown(SDLK_j, SDL_SCANCODE_J, KMOD_NONE, i > 0);
    pushText("j");
  }
  pushKeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  pushKeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, true);
  EXPECT_EQ(drain(p), (std::vector<std::string>{"j", "j", "j", scanKey(77), scanKey(77)}));
}

TEST_F(Sdl, FullScreenKeysToggleTheWindowAndReachTheGameAsNothing) {
  SdlPlatform p;
  // SDL_WINDOW_FULLSCREEN_DESKTOP is made of more than one bit, so the masked flags are compared
  // with the whole value; a plain nonzero test would also accept a window with just one of the
  // bits.
  const auto fullScreen = [&] {
    return (SDL_GetWindowFlags(p.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  };
  pushKeyDown(SDLK_F11, SDL_SCANCODE_F11);
  pushText("a");
  EXPECT_EQ(drain(p), std::vector<std::string>{"a"});
  EXPECT_TRUE(fullScreen());

  // Held, F11 does not flicker between the two.
  pushKeyDown(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, true);
  EXPECT_TRUE(drain(p).empty());
  EXPECT_TRUE(fullScreen());

  // The window is still full screen here, so this toggle has to bring it back.
  pushKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_TRUE(drain(p).empty()) << "Alt+Enter is not Enter";
  EXPECT_FALSE(fullScreen());
}

TEST_F(Sdl, WithNoKeyEachPollWaitsForTheNextClockStep) {
  SdlPlatform p;
  // Returning sooner would spin; later would skip ticks. Each empty poll sees a new reading.
  float before = p.clockSeconds();
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(p.pollKey(), "");
    const float after = p.clockSeconds();
    EXPECT_NE(after, before) << "poll " << i;
    before = after;
  }
}

TEST_F(Sdl, EveryReadingOfAPassIsThatOfItsPoll) {
  // All the readings a pass takes are one, so that a pass can be played again from its poll's
  // moment alone; start-up's readings are those of launch.
  SdlPlatform p(43200LL * 1000000);
  // The platform is launched at noon: 43200 s in microseconds. The LL keeps the product from
  // overflowing a 32-bit int.
  EXPECT_EQ(p.clockSeconds(), clockReading(43200LL * 1000000));
  // 120 ms spans two clock steps of about 55 ms, so a reading taken live would have changed by
  // now.
  SDL_Delay(120);
  EXPECT_EQ(p.clockSeconds(), clockReading(43200LL * 1000000)) << "moved before the first poll";
  pushText("L");
  ASSERT_EQ(p.pollKey(), "L");
  const float atPoll = p.clockSeconds();
  EXPECT_EQ(atPoll, clockReading(p.clock().microsOfDay()));
  // Just a lower bound, since a busy machine may poll later than the delay asks.
  EXPECT_GE(p.clock().microsOfDay(), 43200LL * 1000000 + 120000);
  SDL_Delay(120);
  EXPECT_EQ(p.clockSeconds(), atPoll) << "moved between two polls";
}

TEST_F(Sdl, ThePollPresentsTheScreensChanges) {
  SdlPlatform p;
  // The first poll paints the whole window. Without it the next one would send everything, not the
  // single point.
  p.pollKey();
  p.setColor(14);
  p.plotPoint({0, 0});
  p.pollKey();
  ASSERT_EQ(p.presenter().lastSent().size(), 1u);
  // One screen pixel is scale window pixels wide, so this is the smallest rectangle that holds the
  // change.
  EXPECT_EQ(p.presenter().lastSent()[0].w, p.presenter().layout().scale);

  // An exposed window is repainted whole while the poll waits.
  pushWindowEvent(p.window(), SDL_WINDOWEVENT_EXPOSED);
  p.pollKey();
  ASSERT_EQ(p.presenter().lastSent().size(), 1u);
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window(), &w, &h);
  EXPECT_EQ(p.presenter().lastSent()[0].w, w);
  EXPECT_EQ(test::shownAt(p.window(), p.presenter().layout().left, p.presenter().layout().top),
            kPalette[14]);
}

// Pushes an event when the game reads a given key, so that it arrives after that key's effect.
class OnKey : public GameObserver {
 public:
  OnKey(std::string key, std::function<void()> act) : key_(std::move(key)), act_(std::move(act)) {}
  void keyRead(const GameState&, const std::string& key) override {
    // Acts on each reading of the key, not just the first; the tests below send theirs once.
    if (key == key_) act_();
  }

 private:
  std::string key_;
  std::function<void()> act_;
};

TEST_F(Sdl, ClosingTheWindowEndsTheRunInPlayAndAtTheReport) {
  {
    SdlPlatform p;
    GameState g;
    pushText("l");
    pushWindowEvent(p.window(), SDL_WINDOWEVENT_CLOSE);
    const Outcome out = playGame(g, p);
    EXPECT_EQ(out.how, EndHow::Closed);
  }
  {
    SdlPlatform p;
    GameState g;
    pushText("~");
    // Closing is held back until "~" has been read, so that it meets the report and not the play.
    // The "DONE" line checked below shows that the report had begun.
    OnKey closeAtReport("~", [&] { pushWindowEvent(p.window(), SDL_WINDOWEVENT_CLOSE); });
    const Outcome out = playGame(g, p, &closeAtReport);
    EXPECT_EQ(out.how, EndHow::Closed);
    EXPECT_EQ(p.screen().printedLines().front(), "DONE");
  }
}

TEST_F(Sdl, SigintAndSigtermEndTheRun) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SdlPlatform p;
    GameState g;
    // std::raise runs the handler in this thread before it returns, so the signal has been taken
    // when keyRead ends. With no handler installed, the default action would end the test program.
    OnKey stop("~", [sig] { std::raise(sig); });
    pushText("~");
    const Outcome out = playGame(g, p, &stop);
    EXPECT_EQ(out.how, EndHow::Closed) << sig;
  }
}

TEST_F(Sdl, TheReportWaitsForLowerCaseZ) {
  SdlPlatform p;
  GameState g;
  pushText("~");
  pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  pushText("Z");
  pushText("z");
  const Outcome out = playGame(g, p);
  // The outcome tells how play ended, so it is Tilde although "z" is the key that leaves the
  // report.
  EXPECT_EQ(out.how, EndHow::Tilde);
  EXPECT_EQ(p.screen().printedLines().back(), "Press Z to continue.");
}

TEST_F(Sdl, EscEndsPlayWithNoReport) {
  SdlPlatform p;
  GameState g;
  pushText("j");
  pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  const Outcome out = playGame(g, p);
  EXPECT_EQ(out.how, EndHow::Esc);
  // Printed lines come from the report, so none may be there after Esc.
  EXPECT_TRUE(p.screen().printedLines().empty());
}

// Puts an environment variable back as it was when the test ends.
class EnvVar {
 public:
  // The old value is copied before the change, because setenv or unsetenv may invalidate the
  // pointer getenv gave. A null value removes the variable. The name is kept as a pointer and must
  // outlive this object, as the string literals used below do.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set, which the destructor restores by unsetting it; a variable
  // set to "" is put back as "".
  std::optional<std::string> old_;
};

TEST(SdlVideoStart, WithNoDisplayItFailsRatherThanShowNothing) {
  // With no driver named, SDL tries its own list, and the other three variables are what would
  // lead it to a display.
  EnvVar driver("SDL_VIDEODRIVER", nullptr);
  EnvVar display("DISPLAY", nullptr);
  EnvVar wayland("WAYLAND_DISPLAY", nullptr);
  EnvVar runtime("XDG_RUNTIME_DIR", nullptr);  // where Wayland's default socket would be
  try {
    SdlVideo video;
    FAIL() << "started on " << SDL_GetCurrentVideoDriver();
  } catch (const SdlError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("no display"), std::string::npos) << what;
    EXPECT_NE(what.find("x11"), std::string::npos) << what << ": SDL's reason for each driver";
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  // SDL_WasInit(0) gives the mask of all subsystems running, so zero means that the failed start
  // shut down whatever it had begun.
  EXPECT_EQ(SDL_WasInit(0), 0u) << "nothing left started";
}

TEST(SdlVideoStart, AHeadlessDriverIsUsedWhenAskedFor) {
  // This driver shows nothing either, but here it was named outright, so the start has to succeed.
  EnvVar driver("SDL_VIDEODRIVER", "offscreen");
  SdlVideo video;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
}

}  // namespace
}  // namespace herd
