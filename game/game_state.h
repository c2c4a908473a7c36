#pragma once
#include <array>
#include <string>

#include "machine/image.h"

namespace herd {

struct Dog {
  float x = 0, y = 0;
  float drawnX = 0, drawnY = 0;  // where the dog's image was last put
  float vx = 0, vy = 0;          // pixels per tick
  float facing = 0;              // 2 after last drawn moving right, 1 moving left
};

struct Sheep {
  float x = 0, y = 0;
  float drawnX = 0, drawnY = 0;  // where sheepImage was last put
  float restStart = 0, restLength = 0;
  float walkStart = 0, walkLength = 0;
  float roaming = 0;  // 1 when the sheep may walk in this tick
  float walkVX = 0, walkVY = 0;
};

// All variable data of the game: created zero, filled by start-up, never reset.
struct GameState {
  float startTime = 0;
  float lastTickTime = 0;
  std::string keyText;
  Dog dog;
  std::array<Sheep, 5> sheep;  // sheep 1 to 5 are sheep[0] to sheep[4]
  float pennedCount = 0;
  float fleeProbeX = 0, fleeProbeY = 0;
  float fleeDX = 0, fleeDY = 0;
  Image blankImage, sheepImage, dogLeftImage, dogRightImage;
};

}  // namespace herd
