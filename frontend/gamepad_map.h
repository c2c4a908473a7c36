#pragma once
#include <array>
#include <optional>
#include <string>

namespace herd {

// A game controller's controls, as the player knows them.
enum class PadControl { Up, Down, Left, Right, South, East, Back, Start };

// What each control does, and where the window (SDL's game controller) and the page (the
// browser's standard mapping) find it. The D-pad steers, the left stick steers as it does
// (stick.h reads it), the south button (A) stops the dog, east (B) is "z", Back is "~" and
// Start pauses.
struct PadMapping {
  PadControl control;
  const char* key;     // the key table's name for its key, or kPadPause
  int sdlButton;       // SDL_GameControllerButton
  int standardButton;  // the index in the browser's standard mapping
};

// The name a control gives for pausing and resuming, as the page's pause button does.
inline constexpr const char* kPadPause = "Pause";

inline constexpr std::array<PadMapping, 8> kPadMappings{{
    {PadControl::Up, "I", 11, 12},
    {PadControl::Down, "K", 12, 13},
    {PadControl::Left, "J", 13, 14},
    {PadControl::Right, "L", 14, 15},
    {PadControl::South, "Space", 0, 0},
    {PadControl::East, "z", 1, 1},
    {PadControl::Back, "~", 4, 8},
    {PadControl::Start, kPadPause, 6, 9},
}};

// The mapping of a control.
const PadMapping& padMapping(PadControl control);
// The control at an SDL button, or at a button of the standard mapping; none for the others.
std::optional<PadControl> padControlAtSdlButton(int button);
std::optional<PadControl> padControlAtStandardButton(int index);
// The direction the left stick steers when pushed to `side` (-1 or +1) on its horizontal or
// vertical axis: the D-pad's.
PadControl padControlOfStick(bool vertical, int side);

}  // namespace herd
