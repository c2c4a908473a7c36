#pragma once
#include <string>

#include "machine/image.h"
#include "machine/machine.h"
#include "machine/random.h"
#include "machine/screen.h"
#include "platform/run_end.h"

namespace herd {

// The run-time services the game calls, and all it knows of where it runs: the machine (screen,
// text and random numbers, the same everywhere) and the input, the keyboard and the clock,
// which come from the front end; it shows the screen's changes whenever the game next polls the
// keyboard.
class Platform : public Machine {
 public:
  virtual ~Platform() = default;

  // Keyboard: never waits for a key the game could see. The empty text when no key is waiting,
  // else the oldest key (one character, or code 0 and the scan code).
  virtual std::string pollKey() = 0;
  // Time of day in seconds with hundredths, stepping about 18.2 times a second.
  virtual float clockSeconds() = 0;

  // Ends the program: the display goes back as it was. Never returns.
  [[noreturn]] void endProgram(EndHow how) { throw RunEnd{how, ""}; }
};

}  // namespace herd
