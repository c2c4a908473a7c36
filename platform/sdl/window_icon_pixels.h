#pragma once
#include <cstdint>

namespace herd {

// The window's icon as colour indexes, size x size, row by row: drawn at build time from the
// game's sheep by the same code that draws the desktop's icons.
struct WindowIconPixels {
  int size;
  const std::uint8_t* indexes;
};

extern const WindowIconPixels kWindowIconPixels;

}  // namespace herd
