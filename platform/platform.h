#pragma once
#include <string>

#include "platform/image.h"
#include "platform/random.h"
#include "platform/run_end.h"
#include "platform/screen.h"

namespace herd {

// The run-time services the game calls, and all it knows of where it runs. Screen, text and
// random numbers work the same everywhere; the keyboard and the clock come from the platform,
// which shows the screen's changes whenever the game next polls the keyboard.
class Platform {
 public:
  virtual ~Platform() = default;

  // Keyboard: never waits for a key the game could see. The empty text when no key is waiting,
  // else the oldest key (one character, or code 0 and the scan code).
  virtual std::string pollKey() = 0;
  // Time of day in seconds with hundredths, stepping about 18.2 times a second.
  virtual float clockSeconds() = 0;

  // Ends the program: the display goes back as it was, exit code 0. Never returns.
  [[noreturn]] void endProgram(EndHow how) { throw RunEnd{how, 0, ""}; }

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
