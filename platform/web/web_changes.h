#pragma once
#include <vector>

#include "platform/image.h"

namespace herd {

// The screen's changed areas made ready to show: clipped to the screen, the empty ones
// dropped, and two that touch joined into one where that paints no more pixels than both.
std::vector<Rect> areasToPresent(std::vector<Rect> changes);

}  // namespace herd
