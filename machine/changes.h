#pragma once
#include <vector>

#include "machine/image.h"

namespace herd {

// The screen's changed areas made ready to show: clipped to the screen, empty ones dropped,
// and those that overlap or touch joined where that costs no more pixels than keeping them
// apart. A change of the whole screen (a clear) is shown as that one area.
std::vector<Rect> joinChanges(std::vector<Rect> changes);

// Whether an area is the whole screen.
bool isWholeScreen(const Rect& r);

}  // namespace herd
