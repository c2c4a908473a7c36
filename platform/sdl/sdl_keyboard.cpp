#include "platform/sdl/sdl_keyboard.h"

#include "platform/keys.h"

namespace herd {

namespace {

// PC scan codes of the keys that type nothing.
std::optional<int> scanCodeOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_F1:
      return 59;
    case SDLK_F2:
      return 60;
    case SDLK_F3:
      return 61;
    case SDLK_F4:
      return 62;
    case SDLK_F5:
      return 63;
    case SDLK_F6:
      return 64;
    case SDLK_F7:
      return 65;
    case SDLK_F8:
      return 66;
    case SDLK_F9:
      return 67;
    case SDLK_F10:
      return 68;
    case SDLK_F12:
      return 134;
    case SDLK_HOME:
      return 71;
    case SDLK_UP:
      return 72;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_END:
      return 79;
    case SDLK_DOWN:
      return 80;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      return std::nullopt;
  }
}

// The keypad's digits and point type text while Num Lock is on and move the cursor while it
// is off, like the keys printed on them.
std::optional<int> keypadScanCode(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_KP_7:
      return 71;
    case SDL_SCANCODE_KP_8:
      return 72;
    case SDL_SCANCODE_KP_9:
      return 73;
    case SDL_SCANCODE_KP_4:
      return 75;
    case SDL_SCANCODE_KP_6:
      return 77;
    case SDL_SCANCODE_KP_1:
      return 79;
    case SDL_SCANCODE_KP_2:
      return 80;
    case SDL_SCANCODE_KP_3:
      return 81;
    case SDL_SCANCODE_KP_0:
      return 82;
    case SDL_SCANCODE_KP_PERIOD:
      return 83;
    default:
      return std::nullopt;
  }
}

bool isKeypadTextKey(SDL_Scancode code) {
  return code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

std::optional<std::string> keyFromKeyDown(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_ESCAPE:
      return std::string(1, kEscKey);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return std::string("\r");
    case SDLK_TAB:
      return std::string("\t");
    case SDLK_BACKSPACE:
      return std::string("\b");
    default:
      break;
  }
  if (isKeypadTextKey(key.scancode)) {
    if (key.mod & KMOD_NUM) return std::nullopt;
    if (const auto code = keypadScanCode(key.scancode)) return scanKey(*code);
    return std::nullopt;
  }
  if (const auto code = scanCodeOf(key.sym)) return scanKey(*code);
  return std::nullopt;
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
