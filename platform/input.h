#pragma once
#include <cstdint>
#include <string>

namespace herd {

// The input seam of a front end: what the game reads at each pass, a key and the clock. A front
// end that shows the screen shows its changes at the start of each pass, before it takes it.
class Input {
 public:
  virtual ~Input() = default;

  // The pass: never waits for a key the game could see. The oldest key (one character, or code
  // 0 and the scan code), or the empty text; the clock's readings from here on are those of
  // this pass.
  virtual std::string pollKey() = 0;
  // Time of day in seconds with hundredths, stepping about 18.2 times a second, as the game
  // reads it.
  virtual float clockSeconds() = 0;
  // The moment of that reading: the launch's time of day plus the game's time since, not
  // wrapped at midnight.
  virtual std::int64_t readingMicrosOfDay() const = 0;
};

}  // namespace herd
