#pragma once
#include <SDL2/SDL.h>

#include <map>
#include <optional>
#include <string>

namespace herd {

// What a press on a game controller does: a key of the shared key table, or pause and resume.
struct PadPress {
  bool pause = false;
  std::string key;  // the key's text, when not a pause

  bool operator==(const PadPress&) const = default;
};

// The press for a controller button, if it has one, by the controls' table (gamepad_map.h).
std::optional<PadPress> pressForButton(SDL_GameControllerButton button);

// One axis of a stick, turned into presses by the rule the page shares (frontend/stick.h), on
// SDL's axis values (-32768 to 32767) taken as fractions of 32768.
class StickAxis {
 public:
  static constexpr double kTravel = 32768;

  // The side of a new push (-1 or +1) for the axis's new value, or nothing.
  std::optional<int> move(int value);

 private:
  int held_ = 0;  // the side it is pushed to now, 0 when back
};

// The left stick's presses: left and right steer with J and L, up and down with I and K.
std::optional<PadPress> pressForStick(SDL_GameControllerAxis axis, int side);

// Every game controller plugged in, at launch or any time after, opened while it is there; its
// events turned into presses.
class SdlGamepads {
 public:
  SdlGamepads();
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // The press an event makes, if any; controllers coming and going are taken care of here.
  std::optional<PadPress> handle(const SDL_Event& event);
  int open() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    SDL_GameController* controller;
    StickAxis x, y;
  };
  bool started_ = false;
  std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace herd
