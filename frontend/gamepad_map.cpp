/*
 * Finds controls by scanning kPadMappings from the top, so the first matching row wins.
 */
#include "frontend/gamepad_map.h"

namespace herd {

const PadMapping& padMapping(PadControl control) {
  for (const PadMapping& m : kPadMappings)
    if (m.control == control) return m;
  return kPadMappings[0];  // every control has its row
}

std::optional<PadControl> padControlAtSdlButton(int button) {
  for (const PadMapping& m : kPadMappings)
    if (m.sdlButton == button) return m.control;
  return std::nullopt;
}

std::optional<PadControl> padControlAtStandardButton(int index) {
  for (const PadMapping& m : kPadMappings)
    if (m.standardButton == index) return m.control;
  return std::nullopt;
}

PadControl padControlOfStick(bool vertical, int side) {
  // Negative is up or left, since both SDL and browsers count axes rightwards and downwards; a
  // side of 0 would come out as down or right.
  if (vertical) return side < 0 ? PadControl::Up : PadControl::Down;
  return side < 0 ? PadControl::Left : PadControl::Right;
}

}  // namespace herd
