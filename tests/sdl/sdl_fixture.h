/*
 * Lets tests drive SDL code without a display: the fixture selects the dummy driver before the
 * test body starts video, the push functions place made-up key, text and window events on SDL's
 * queue, and shownAt reads a pixel back from the window surface. The push functions use ASSERT,
 * which returns only from the helper itself, so the calling test carries on after a failed push.
 */
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/screen.h"

namespace herd::test {

// Runs each test on SDL's dummy video driver: a window surface in memory, no display.
class DummyVideo : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

inline void pushKeyDown(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE,
                        bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

inline void pushText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event starts zeroed and its last text byte is left alone, so longer text is cut but still
  // terminated.
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

inline void pushWindowEvent(SDL_Window* window, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.windowID = SDL_GetWindowID(window);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The colour shown at a window pixel, as 0xRRGGBB.
inline std::uint32_t shownAt(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  Uint8 r, g, b;
  SDL_GetRGB(value, s->format, &r, &g, &b);
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

}  // namespace herd::test
