#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/image.h"

namespace herd {

// The 640 x 480, 16-colour graphics screen: a persistent buffer of colour indexes with the
// drawing and text services, shared by every platform.
class Screen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 30;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 16;

  Screen();

  // Graphics mode: a cleared screen, foreground colour 15.
  void setGraphicsMode();
  // Whole screen to colour 0; text position to the top-left cell.
  void clear();
  // Foreground colour for drawing and text, 0 to 15.
  void setColor(int color);
  int color() const { return color_; }
  // Every pixel from a to b, both ends included.
  void drawLine(Point a, Point b);
  // Every pixel of the rectangle with corners a and b, corners included.
  void drawFilledBox(Point a, Point b);
  void plotPoint(Point p);
  // The pixels of the rectangle with corners a and b; it must lie on the screen.
  Image captureImage(Point a, Point b) const;
  // Puts the image with its corner at (x, y), each rounded to nearest, a half to even; every
  // pixel replaces the one under it. An image reaching off the screen is a ServiceError.
  void putImage(const Image& image, float x, float y);

  // Text at the text position in the foreground colour on colour 0; with endLine the position
  // moves to the start of the next line.
  void printText(const std::string& text, bool endLine);
  // A number in the standard number format, line not ended.
  void printNumber(float v);
  // Every line printed so far, the open one included if it holds anything.
  std::vector<std::string> printedLines() const;

  std::uint8_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
  const std::uint8_t* pixels() const { return pixels_.data(); }

  // Areas changed since the last takeChanges(), for a platform that shows only what changed.
  // Off until enabled, so that a headless run keeps nothing.
  void trackChanges(bool on);
  std::vector<Rect> takeChanges();

 private:
  static std::size_t index(int x, int y) {
    return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
  }
  void set(int x, int y, std::uint8_t c);
  void changed(Rect r);
  void printChar(unsigned char c);
  void newLine();
  void scrollUp();

  std::vector<std::uint8_t> pixels_;
  std::uint8_t color_ = 15;
  int column_ = 0;
  int row_ = 0;
  std::vector<std::string> lines_{std::string()};
  bool tracking_ = false;
  std::vector<Rect> changes_;
};

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kPalette;

}  // namespace herd
