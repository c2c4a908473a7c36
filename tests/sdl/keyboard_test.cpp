/*
 * Checks how SDL keyboard input becomes the game's key strings, with key structs built by hand and
 * no window or platform object. A key press gives a key string or nullopt; nullopt covers both
 * presses whose character comes with the text event and presses the queue has no use for. Text
 * gives a list of keys, one for each printable character. The two halves must agree: a key
 * answered by both would reach the game twice, and one answered by neither would be lost.
 */
#include <gtest/gtest.h>

#include "machine/keys.h"
#include "platform/sdl/sdl_keyboard.h"

namespace herd {
namespace {

// Zero-initialised so that no field is left undefined. With the default KMOD_NONE, Num Lock counts
// as off, which the keypad rows below rely on.
SDL_Keysym keysym(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.scancode = code;
  k.mod = mod;
  return k;
}

// The label is for the failure message. An expected nullopt says that the press gives no key at
// all, which is not the same as an empty string.
struct KeyDownCase {
  const char* what;
  SDL_Keysym key;
  std::optional<std::string> expected;
};

// The keypad depends on Num Lock: 7 without KMOD_NUM acts as Home and gives scanKey(71), while
// with KMOD_NUM it types a digit and so gives nullopt.
TEST(KeyFromKeyDown, GivesKeysThatTypeNothingAndLeavesTheRestToText) {
  const KeyDownCase cases[] = {
      {"Esc", keysym(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), std::string(1, kEscKey)},
      {"Enter", keysym(SDLK_RETURN, SDL_SCANCODE_RETURN), std::string("\r")},
      {"keypad Enter", keysym(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), std::string("\r")},
      {"Tab", keysym(SDLK_TAB, SDL_SCANCODE_TAB), std::string("\t")},
      {"Backspace", keysym(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), std::string("\b")},
      {"Up", keysym(SDLK_UP, SDL_SCANCODE_UP), scanKey(72)},
      {"Down", keysym(SDLK_DOWN, SDL_SCANCODE_DOWN), scanKey(80)},
      {"Left", keysym(SDLK_LEFT, SDL_SCANCODE_LEFT), scanKey(75)},
      {"Right", keysym(SDLK_RIGHT, SDL_SCANCODE_RIGHT), scanKey(77)},
      {"Home", keysym(SDLK_HOME, SDL_SCANCODE_HOME), scanKey(71)},
      {"End", keysym(SDLK_END, SDL_SCANCODE_END), scanKey(79)},
      {"PgUp", keysym(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP), scanKey(73)},
      {"PgDn", keysym(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), scanKey(81)},
      {"Ins", keysym(SDLK_INSERT, SDL_SCANCODE_INSERT), scanKey(82)},
      {"Del", keysym(SDLK_DELETE, SDL_SCANCODE_DELETE), scanKey(83)},
      {"F1", keysym(SDLK_F1, SDL_SCANCODE_F1), scanKey(59)},
      {"F10", keysym(SDLK_F10, SDL_SCANCODE_F10), scanKey(68)},
      {"F12", keysym(SDLK_F12, SDL_SCANCODE_F12), scanKey(134)},
      {"shifted Up", keysym(SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT), scanKey(72)},
      {"keypad 7, Num Lock off", keysym(SDLK_KP_7, SDL_SCANCODE_KP_7), scanKey(71)},
      {"keypad point, Num Lock off", keysym(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), scanKey(83)},
      // These type characters: the text event brings them.
      {"l", keysym(SDLK_l, SDL_SCANCODE_L), std::nullopt},
      {"shifted l", keysym(SDLK_l, SDL_SCANCODE_L, KMOD_LSHIFT), std::nullopt},
      {"Space", keysym(SDLK_SPACE, SDL_SCANCODE_SPACE), std::nullopt},
      {"grave (~ with Shift)", keysym(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE), std::nullopt},
      {"keypad 7, Num Lock on", keysym(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), std::nullopt},
      {"keypad plus", keysym(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS), std::nullopt},
      // Keys of no use to the queue.
      {"keypad 5, Num Lock off", keysym(SDLK_KP_5, SDL_SCANCODE_KP_5), std::nullopt},
      {"Shift", keysym(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), std::nullopt},
      {"Caps Lock", keysym(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyFromKeyDown(c.key), c.expected) << c.what;
}

// Multi-byte UTF-8 characters must be skipped whole: the five bytes of "a", the euro sign and "b"
// give two keys, not stray ones for the bytes between. That literal is split because "\xACb" would
// be read as one hex escape.
TEST(KeysFromText, OneKeyPerPrintableCharacterInOrder) {
  const struct {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"z", {"z"}},
      {"Z", {"Z"}},
      {"~", {"~"}},
      {" ", {" "}},
      {"jl", {"j", "l"}},
      {"\xC3\xA9", {}},  // e with acute: not in the game's character set
      {"a\xE2\x82\xAC"
       "b",
       {"a", "b"}},  // a euro sign between two letters
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysFromText(c.text), c.expected) << c.text;
}

TEST(IsFullScreenToggle, AltEnterAndF11Only) {
  EXPECT_TRUE(isFullScreenToggle(keysym(SDLK_F11, SDL_SCANCODE_F11)));
  EXPECT_TRUE(isFullScreenToggle(keysym(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)));
  EXPECT_TRUE(isFullScreenToggle(keysym(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT)));
  EXPECT_TRUE(isFullScreenToggle(keysym(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT)));
  // Enter without Alt has to stay a key for the game, the "\r" of the table above; Ctrl does not
  // count as Alt.
  EXPECT_FALSE(isFullScreenToggle(keysym(SDLK_RETURN, SDL_SCANCODE_RETURN)));
  EXPECT_FALSE(isFullScreenToggle(keysym(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL)));
  EXPECT_FALSE(isFullScreenToggle(keysym(SDLK_F10, SDL_SCANCODE_F10)));
}

}  // namespace
}  // namespace herd
