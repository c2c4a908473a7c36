#pragma once
#include <string>

#include "machine/machine.h"
#include "platform/input.h"
#include "platform/run_end.h"

namespace herd {

// The run-time services the game calls, and all it knows of where it runs: the machine (screen,
// text and random numbers, the same everywhere) and the front end's input, the keyboard and the
// clock, which shows the screen's changes (in a window, on a page) before it takes each pass.
// The game's polls go to the input straight: one path, the same under every front end.
class Platform : public Machine {
 public:
  // `input` is the front end's own, and lives as long as it does.
  explicit Platform(Input& input) : input_(&input) {}
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Keyboard: never waits for a key the game could see. The empty text when no key is waiting,
  // else the oldest key (one character, or code 0 and the scan code).
  std::string pollKey() { return input_->pollKey(); }
  // Time of day in seconds with hundredths, stepping about 18.2 times a second.
  float clockSeconds() { return input_->clockSeconds(); }

  // Ends the program: the display goes back as it was. Never returns.
  [[noreturn]] void endProgram(EndHow how) { throw RunEnd{how, ""}; }

 protected:
  // From now on the passes come from `input`, which stands in front of the one before (a
  // recorder on it, say).
  void takeInputFrom(Input& input) { input_ = &input; }

 private:
  Input* input_;
};

}  // namespace herd
