#include "platform/sdl/sdl_gamepad.h"

#include "platform/keys.h"
#include "platform/stick.h"

namespace herd {

namespace {

PadPress keyPress(const char* name) {
  return PadPress{false, *keyFromName(name)};
}

}  // namespace

std::optional<PadPress> pressForButton(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return keyPress("I");
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return keyPress("J");
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return keyPress("K");
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return keyPress("L");
    case SDL_CONTROLLER_BUTTON_A:
      return keyPress("Space");
    case SDL_CONTROLLER_BUTTON_B:
      return keyPress("z");
    case SDL_CONTROLLER_BUTTON_BACK:
      return keyPress("~");
    case SDL_CONTROLLER_BUTTON_START:
      return PadPress{true, ""};
    default:
      return std::nullopt;
  }
}

std::optional<int> StickAxis::move(int value) {
  const int side = stickSide(held_, value / kTravel);
  const bool pressed = side != 0 && side != held_;
  held_ = side;
  if (!pressed) return std::nullopt;
  return side;
}

std::optional<PadPress> pressForStick(SDL_GameControllerAxis axis, int side) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) return keyPress(side < 0 ? "J" : "L");
  if (axis == SDL_CONTROLLER_AXIS_LEFTY) return keyPress(side < 0 ? "I" : "K");
  return std::nullopt;
}

SdlGamepads::SdlGamepads() {
  // Without controller support the keyboard still plays; SDL then sends no controller events.
  // Controllers already plugged in arrive as added events.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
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
