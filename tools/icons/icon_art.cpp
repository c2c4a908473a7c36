/*
 * Draws the icon from the game's own sheep rather than from a stored picture. drawIcon runs the
 * game's start-up on an in-memory platform, crops the sheep to the pixels that differ from the
 * field, and enlarges each into a square block. drawIconWithin centres that result on a larger
 * square. The last two functions choose the picture size to pass to it, and give 0 when not even
 * one pixel a unit fits, a size drawIcon refuses.
 */
#include "tools/icons/icon_art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "game/game_state.h"
#include "game/start_up.h"
#include "platform/memory/memory_platform.h"

namespace herd {

namespace {

// The part of an image that differs from its background colour.
Rect drawnPart(const Image& image, std::uint8_t background) {
  // The bounds start inside out, so the first differing pixel sets all four, and right stays -1 if
  // there is none.
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) throw std::logic_error("the sheep's picture is empty");
  // right and bottom are inclusive, hence the 1: columns 2 to 6 make a width of 5.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

Image drawIcon(int size) {
  if (size <= 0 || size % kIconUnits != 0)
    throw std::invalid_argument("icon size must be a multiple of 8");
  // The pictures the game builds at start-up, on a screen in memory.
  MemoryPlatform platform{MemoryPlatform::Settings{}};
  GameState state;
  startUp(state, platform);
  const Image& sheep = state.sheepImage;
  const std::uint8_t field = state.blankImage.at(0, 0);
  const Rect part = drawnPart(sheep, field);

  const int unit = size / kIconUnits;
  // Centres the sheep in whole units; a width of 5 leaves 1 unit on the left and 2 on the right.
  // The part must fit in kIconUnits each way, since these offsets index the icon.
  const int left = (kIconUnits - part.width) / 2;
  const int top = (kIconUnits - part.height) / 2;
  Image icon{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, field)};
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) {
      const std::uint8_t c = sheep.at(part.x + x, part.y + y);
      for (int dy = 0; dy < unit; ++dy)
        for (int dx = 0; dx < unit; ++dx) {
          // With unit 4 and left 1, column x = 2 covers pixels 12 to 15.
          const int px = (left + x) * unit + dx, py = (top + y) * unit + dy;
          icon.pixels[static_cast<std::size_t>(py) * size + px] = c;
        }
    }
  return icon;
}

Image drawIconWithin(int size, int picture) {
  if (picture > size) throw std::invalid_argument("the picture is larger than the icon");
  const Image art = drawIcon(picture);
  // An odd difference leaves the extra pixel at the right and bottom. The border takes its colour
  // from the art's top left pixel, so the sheep must leave that corner blank.
  const int offset = (size - picture) / 2;
  Image icon{size, size,
             std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, art.at(0, 0))};
  for (int y = 0; y < picture; ++y)
    for (int x = 0; x < picture; ++x)
      icon.pixels[static_cast<std::size_t>(y + offset) * size + (x + offset)] = art.at(x, y);
  return icon;
}

int wholeIconPicture(int size) {
  // Integer division drops the remainder: 180 gives 22 units, a picture of 176.
  return size / kIconUnits * kIconUnits;
}

int maskableIconPicture(int size) {
  // A square whose corners touch the circle: its side is the circle's diameter over root 2.
  const double side = 0.8 * size / std::sqrt(2.0);
  // For 512 the side is about 289.6, which is cut to 36 units, or 288 pixels.
  return static_cast<int>(side) / kIconUnits * kIconUnits;
}

}  // namespace herd
