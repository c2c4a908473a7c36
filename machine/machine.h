#pragma once
#include <string>

#include "machine/image.h"
#include "machine/random.h"
#include "machine/screen.h"

namespace herd {

// The machine the game runs on, the same under every front end: the screen with its text and
// the random generator. A front end adds the input (keys and the clock's reading) and shows
// the screen's changes.
class Machine {
 public:
  // Display.
  void setGraphicsMode() { screen_.setGraphicsMode(); }
  void clearScreen() { screen_.clear(); }
  void setColor(int color) { screen_.setColor(color); }
  void drawLine(Point a, Point b) { screen_.drawLine(a, b); }
  void drawFilledBox(Point a, Point b) { screen_.drawFilledBox(a, b); }
  void plotPoint(Point p) { screen_.plotPoint(p); }
  Image captureImage(Point a, Point b) const { return screen_.captureImage(a, b); }
  void putImage(const Image& image, float x, float y) { screen_.putImage(image, x, y); }
  void printText(const std::string& text, bool endLine) { screen_.printText(text, endLine); }
  void printNumber(float v) { screen_.printNumber(v); }

  // Random numbers.
  void seedRandom(float v) { random_.seed(v); }
  float randomFraction() { return random_.fraction(); }

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

 private:
  Screen screen_;
  Random random_;
};

}  // namespace herd
