#pragma once

namespace herd {

// A game controller's stick, one axis at a time, read as presses the way the window and the
// page both read it: pushed past half-way it presses once towards the side it went, and it
// presses again only after it came back under 0.3, or went straight over to the other side.
// The room between the two lines keeps a stick that rests on the half-way line from
// chattering: each press adds speed.
inline constexpr double kStickPressPast = 0.5;
inline constexpr double kStickReleaseUnder = 0.3;

// The side the axis is held to (-1, 0 or +1) once it reads `value` (-1 to 1, towards +1 right
// and down), when it was held to `held` before. The axis presses when the side it gives is not
// 0 and differs from `held`.
int stickSide(int held, double value);

}  // namespace herd
