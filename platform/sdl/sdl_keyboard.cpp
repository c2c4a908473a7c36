#include "platform/sdl/sdl_keyboard.h"

#include "machine/keys.h"

namespace herd {

namespace {

// The keys that type nothing, by the names of the shared key table, which holds their codes.
const char* nameOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_F1:
      return "F1";
    case SDLK_F2:
      return "F2";
    case SDLK_F3:
      return "F3";
    case SDLK_F4:
      return "F4";
    case SDLK_F5:
      return "F5";
    case SDLK_F6:
      return "F6";
    case SDLK_F7:
      return "F7";
    case SDLK_F8:
      return "F8";
    case SDLK_F9:
      return "F9";
    case SDLK_F10:
      return "F10";
    case SDLK_F12:
      return "F12";
    case SDLK_HOME:
      return "Home";
    case SDLK_UP:
      return "Up";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_END:
      return "End";
    case SDLK_DOWN:
      return "Down";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    default:
      return nullptr;
  }
}

// The keypad's digits and point type text while Num Lock is on and move the cursor while it
// is off, like the keys printed on them.
const char* keypadNameOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_KP_7:
      return "Home";
    case SDL_SCANCODE_KP_8:
      return "Up";
    case SDL_SCANCODE_KP_9:
      return "PgUp";
    case SDL_SCANCODE_KP_4:
      return "Left";
    case SDL_SCANCODE_KP_6:
      return "Right";
    case SDL_SCANCODE_KP_1:
      return "End";
    case SDL_SCANCODE_KP_2:
      return "Down";
    case SDL_SCANCODE_KP_3:
      return "PgDn";
    case SDL_SCANCODE_KP_0:
      return "Ins";
    case SDL_SCANCODE_KP_PERIOD:
      return "Del";
    default:
      return nullptr;
  }
}

std::optional<std::string> keyNamed(const char* name) {
  if (!name) return std::nullopt;
  return keyFromName(name);
}

bool isKeypadTextKey(SDL_Scancode code) {
  return code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

std::optional<std::string> keyFromKeyDown(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_ESCAPE:
      return keyFromName("Esc");
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keyFromName("Enter");
    case SDLK_TAB:
      return keyFromName("Tab");
    case SDLK_BACKSPACE:
      return keyFromName("Backspace");
    default:
      break;
  }
  if (isKeypadTextKey(key.scancode)) {
    if (key.mod & KMOD_NUM) return std::nullopt;
    return keyNamed(keypadNameOf(key.scancode));
  }
  return keyNamed(nameOf(key.sym));
}

std::vector<std::string> keysFromText(const char* utf8) {
  std::vector<std::string> keys;
  for (const char* c = utf8; *c; ++c) {
    // Bytes of a multi-byte character are all 0x80 or above, so they are skipped with it.
    if (*c >= ' ' && *c < 127) keys.emplace_back(1, *c);
  }
  return keys;
}

bool isFullScreenToggle(const SDL_Keysym& key) {
  if (key.sym == SDLK_F11) return true;
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

}  // namespace herd
