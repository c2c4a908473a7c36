/*
 * Turns controller events into presses: a button or a stick push is matched to a control, and
 * pressOf gives that control's key or a pause. SdlGamepads opens a controller on its added event
 * and files it under its instance id, by which later button, axis and removal events find it. Each
 * open controller has its own stick state, so a push held on one does not hide a push on another.
 */
#include "platform/sdl/sdl_gamepad.h"

#include "frontend/gamepad_map.h"
#include "frontend/stick.h"
#include "machine/keys.h"

namespace herd {

namespace {

// The controls' rows name SDL's buttons by number.
static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_B == 1 &&
              SDL_CONTROLLER_BUTTON_BACK == 4 && SDL_CONTROLLER_BUTTON_START == 6 &&
              SDL_CONTROLLER_BUTTON_DPAD_UP == 11 && SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14);

// A control's key must be the pause name or one that keyFromName knows, as the result is
// dereferenced directly.
PadPress pressOf(PadControl control) {
  const std::string name = padMapping(control).key;
  if (name == kPadPause) return PadPress{true, ""};
  return PadPress{false, *keyFromName(name)};
}

}  // namespace

std::optional<PadPress> pressForButton(SDL_GameControllerButton button) {
  const std::optional<PadControl> control = padControlAtSdlButton(button);
  if (!control) return std::nullopt;
  return pressOf(*control);
}

std::optional<int> StickAxis::move(int value) {
  // kTravel is a double, so 16384 becomes 0.5 rather than 0. Only a change to a side other than 0
  // is a press: sides 0, 1, 1, 0 give one, and a swing straight from 1 to -1 gives another.
  const int side = stickSide(held_, value / kTravel);
  const bool pressed = side != 0 && side != held_;
  held_ = side;
  if (!pressed) return std::nullopt;
  return side;
}

std::optional<PadPress> pressForStick(SDL_GameControllerAxis axis, int side) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return std::nullopt;
  return pressOf(padControlOfStick(axis == SDL_CONTROLLER_AXIS_LEFTY, side));
}

SdlGamepads::SdlGamepads() {
  // Without controller support the keyboard still plays; SDL then sends no controller events.
  // Controllers already plugged in arrive as added events.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
  // Controllers are closed while their subsystem is still up; it is shut down only if it started.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::optional<PadPress> SdlGamepads::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // The added event names the device's index; the others name its instance.
      SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which);
      if (!c) break;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      // An id already in the map keeps its entry, and this second open is closed again, so one
      // close per entry stays enough.
      if (!pads_.emplace(id, Pad{c, {}, {}}).second) SDL_GameControllerClose(c);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto it = pads_.find(event.cdevice.which);
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->second.controller);
        pads_.erase(it);
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      if (pads_.count(event.cbutton.which))
        return pressForButton(static_cast<SDL_GameControllerButton>(event.cbutton.button));
      break;
    case SDL_CONTROLLERAXISMOTION: {
      const auto it = pads_.find(event.caxis.which);
      if (it == pads_.end()) break;
      const auto axis = static_cast<SDL_GameControllerAxis>(event.caxis.axis);
      StickAxis* stick = axis == SDL_CONTROLLER_AXIS_LEFTX   ? &it->second.x
                         : axis == SDL_CONTROLLER_AXIS_LEFTY ? &it->second.y
                                                             : nullptr;
      if (!stick) break;
      if (const std::optional<int> side = stick->move(event.caxis.value))
        return pressForStick(axis, *side);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace herd
