// Prints the script of the autopilot's game for a start time (seconds since midnight), so that a
// demo game can be made again: herd-autopilot-script [START] > demo.herd
#include <iostream>
#include <string>

#include "platform/memory/script_reader.h"
#include "tests/autopilot/autopilot.h"

int main(int argc, char** argv) {
  herd::Autopilot::Settings settings;
  if (argc > 2 || (argc == 2 && !herd::parseSeconds(argv[1], settings.startMicros)) ||
      settings.startMicros >= 86400LL * 1000000) {
    std::cerr << "usage: herd-autopilot-script [START]\n";
    return 2;
  }
  herd::Autopilot pilot(settings);
  const herd::Outcome outcome = pilot.play();
  std::cout << pilot.script();
  if (outcome.how != herd::EndHow::Penned) {
    std::cerr << "herd-autopilot-script: the autopilot did not pen the sheep\n";
    return 1;
  }
  std::cerr << "penned after " << pilot.ticks() << " ticks, "
            << herd::scriptSeconds(pilot.elapsedMicros()) << " s\n";
  return 0;
}
