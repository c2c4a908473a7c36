#pragma once
#include "machine/image.h"
#include "platform/platform.h"

namespace herd {

// The one redraw rule of the dog and the sheep: if (x, y) differs from where the image was last
// put, blank the old place and put the image at the new one; either way remember (x, y).
// Reports whether the object had moved.
bool redrawIfMoved(Platform& p, const Image& blank, const Image& image, float x, float y,
                   float& drawnX, float& drawnY);

}  // namespace herd
