#pragma once
#include <cstdint>
namespace herd {
// Glyph rows of an 8 x 16 text cell, top row first; bit 7 is the leftmost pixel.
// Characters outside 32..126 give the blank glyph.
const std::uint8_t* fontGlyph(unsigned char c);
}  // namespace herd
