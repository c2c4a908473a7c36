/*
 * Draws lines, boxes, images and text into one buffer of colour indexes, one byte a pixel, row
 * after row. Drawing and text share the foreground colour; text also keeps a cell position and a
 * log of printed lines. A drawing call ends by reporting the rectangle it touched, which is kept
 * only while tracking is on, until takeChanges hands the list over. Lines and points are clipped
 * pixel by pixel and boxes by their corners, while images reaching off the screen are refused.
 */
#include "machine/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "machine/font.h"
#include "machine/number_format.h"
#include "machine/service_error.h"

namespace herd {

const std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

bool onScreen(int x, int y) {
  return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight;
}

}  // namespace

Screen::Screen() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, 0) {}

void Screen::setGraphicsMode() {
  clear();
  color_ = 15;
}

// The colour and the log of printed lines stay as they are.
void Screen::clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  column_ = 0;
  row_ = 0;
  changed({0, 0, kWidth, kHeight});
}

void Screen::setColor(int color) {
  if (color < 0 || color > 15) throw ServiceError(kIllegalFunctionCall);
  color_ = static_cast<std::uint8_t>(color);
}

void Screen::set(int x, int y, std::uint8_t c) {
  if (onScreen(x, y)) pixels_[index(x, y)] = c;
}

void Screen::changed(Rect r) {
  if (tracking_) changes_.push_back(r);
}

void Screen::drawLine(Point a, Point b) {
  // Bresenham: every step moves one pixel along the longer axis.
  const int dx = std::abs(b.x - a.x);
  const int dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1;
  const int sy = a.y < b.y ? 1 : -1;
  // dy is zero or negative, so err balances the two axes. From (0,0) to (3,1) it starts at 2, and
  // the pixels are (0,0), (1,0), (2,1) and (3,1).
  int err = dx + dy;
  int x = a.x;
  int y = a.y;
  for (;;) {
    set(x, y, color_);
    if (x == b.x && y == b.y) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  // Not clipped: a line partly off the screen reports an area reaching past its edges.
  changed({std::min(a.x, b.x), std::min(a.y, b.y), dx + 1, -dy + 1});
}

void Screen::drawFilledBox(Point a, Point b) {
  // Clipping the corners first keeps the loops inside the buffer. A box wholly off the screen, say
  // x from 700 to 710, gets x0 700 and x1 639, so it draws and reports nothing.
  const int x0 = std::max(std::min(a.x, b.x), 0);
  const int x1 = std::min(std::max(a.x, b.x), kWidth - 1);
  const int y0 = std::max(std::min(a.y, b.y), 0);
  const int y1 = std::min(std::max(a.y, b.y), kHeight - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) pixels_[index(x, y)] = color_;
  if (x0 <= x1 && y0 <= y1) changed({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
}

void Screen::plotPoint(Point p) {
  set(p.x, p.y, color_);
  changed({p.x, p.y, 1, 1});
}

Image Screen::captureImage(Point a, Point b) const {
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x, b.x);
  const int y1 = std::max(a.y, b.y);
  // With the corners sorted, these two being on the screen puts the whole rectangle on it.
  if (!onScreen(x0, y0) || !onScreen(x1, y1)) throw ServiceError(kIllegalFunctionCall);
  Image image;
  image.width = x1 - x0 + 1;
  image.height = y1 - y0 + 1;
  image.pixels.reserve(static_cast<std::size_t>(image.width * image.height));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) image.pixels.push_back(pixels_[index(x, y)]);
  return image;
}

void Screen::putImage(const Image& image, float x, float y) {
  // nearbyint rounds in the current mode, which is to nearest, a half to even.
  const float fx = std::nearbyint(x);
  const float fy = std::nearbyint(y);
  // Written as a negation so that a NaN position fails too, and tested before the casts, which are
  // undefined for floats out of int's range. A 40-wide image at x 600.5 rounds to 600 and fits; at
  // 601.5 it rounds to 602 and is refused.
  if (!(fx >= 0 && fy >= 0 && fx + static_cast<float>(image.width) <= kWidth &&
        fy + static_cast<float>(image.height) <= kHeight)) {
    throw ServiceError(kIllegalFunctionCall);
  }
  const int left = static_cast<int>(fx);
  const int top = static_cast<int>(fy);
  const std::uint8_t* src = image.pixels.data();
  for (int row = 0; row < image.height; ++row) {
    std::copy_n(src, image.width,
                pixels_.begin() + static_cast<std::ptrdiff_t>(index(left, top + row)));
    src += image.width;
  }
  changed({left, top, image.width, image.height});
}

void Screen::printText(const std::string& text, bool endLine) {
  for (const char c : text) printChar(static_cast<unsigned char>(c));
  if (endLine) newLine();
}

void Screen::printNumber(float v) {
  printText(formatNumber(v), false);
}

std::vector<std::string> Screen::printedLines() const {
  std::vector<std::string> lines = lines_;
  // lines_ holds at least the open line, so back() is valid here and in printChar.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

void Screen::printChar(unsigned char c) {
  // The wrap waits for the next character: 80 characters and then an ended line move down one row,
  // not two.
  if (column_ >= kColumns) newLine();
  const std::uint8_t* glyph = fontGlyph(c);
  const int left = column_ * kCellWidth;
  const int top = row_ * kCellHeight;
  for (int r = 0; r < kCellHeight; ++r) {
    for (int bit = 0; bit < kCellWidth; ++bit) {
      // The top bit of a glyph row is its leftmost pixel.
      const bool lit = (glyph[r] >> (7 - bit)) & 1;
      pixels_[index(left + bit, top + r)] = lit ? color_ : 0;
    }
  }
  changed({left, top, kCellWidth, kCellHeight});
  lines_.back() += static_cast<char>(c);
  ++column_;
}

void Screen::newLine() {
  column_ = 0;
  lines_.emplace_back();
  // row_ stays within 0 to 29, which printChar relies on when it writes without a bounds check.
  if (++row_ == kRows) {
    scrollUp();
    row_ = kRows - 1;
  }
}

void Screen::scrollUp() {
  // The whole screen moves up one text line; the last line comes in blank.
  const auto rowBytes = static_cast<std::ptrdiff_t>(kWidth) * kCellHeight;
  // The ranges overlap; copying forwards works because the destination comes first.
  std::copy(pixels_.begin() + rowBytes, pixels_.end(), pixels_.begin());
  std::fill(pixels_.end() - rowBytes, pixels_.end(), 0);
  changed({0, 0, kWidth, kHeight});
}

void Screen::trackChanges(bool on) {
  tracking_ = on;
  changes_.clear();
}

std::vector<Rect> Screen::takeChanges() {
  std::vector<Rect> out;
  out.swap(changes_);
  return out;
}

}  // namespace herd
