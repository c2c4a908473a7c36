#pragma once
#include <SDL2/SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace herd {

// Keys that type a character reach the queue from text input, so that the layout, Shift and
// Caps Lock make them; the rest come from key events. Each press arrives by one road only.

// The queue's key for a key-down event: Esc, Enter, Tab and Backspace as their character codes,
// keys that type nothing as code 0 and their scan code. Nothing for keys that type a character
// (their text brings them) and for keys the keyboard queue never held, such as Shift.
std::optional<std::string> keyFromKeyDown(const SDL_Keysym& key);

// The queue's keys for a text input event, one per character. Only the printable ASCII
// characters exist for the game; any other character is left out.
std::vector<std::string> keysFromText(const char* utf8);

// Alt+Enter and F11 switch the window to and from full screen; the game never sees them.
bool isFullScreenToggle(const SDL_Keysym& key);

}  // namespace herd
