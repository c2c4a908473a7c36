#include "game/start_up.h"

#include "game/arithmetic.h"
#include "game/constants.h"

namespace herd {

namespace {

Image captureCorner(Platform& p) {
  return p.captureImage({0, 0}, {5, 5});
}

void buildImages(GameState& g, Platform& p) {
  p.clearScreen();
  g.blankImage = captureCorner(p);

  p.clearScreen();
  p.drawFilledBox({0, 1}, {1, 2});
  p.drawFilledBox({1, 2}, {5, 3});
  p.plotPoint({1, 4});
  p.plotPoint({5, 4});
  g.sheepImage = captureCorner(p);

  p.clearScreen();
  p.setColor(COLOR_YELLOW);
  p.drawLine({0, 2}, {1, 2});
  p.drawLine({1, 3}, {5, 3});
  p.plotPoint({1, 4});
  p.plotPoint({5, 4});
  g.dogLeftImage = captureCorner(p);

  p.clearScreen();
  p.drawLine({4, 2}, {5, 2});
  p.drawLine({0, 3}, {4, 3});
  p.plotPoint({0, 4});
  p.plotPoint({4, 4});
  g.dogRightImage = captureCorner(p);
}

// A whole-number coordinate floor(r * span), from one fresh draw.
Wide randomCoordinate(Platform& p, float span) {
  return floorValue(static_cast<Wide>(p.randomFraction()) * span);
}

float randomPlace(Platform& p, float span) {
  return static_cast<float>(randomCoordinate(p, span) + PLACE_MIN);
}

void placeSheep(GameState& g, Platform& p, int k) {
  Sheep& s = g.sheep[static_cast<std::size_t>(k - 1)];
  s.x = randomPlace(p, PLACE_SPAN_X);
  s.y = randomPlace(p, PLACE_SPAN_Y);
  s.drawnX = s.x;
  s.drawnY = s.y;
  p.putImage(g.sheepImage, static_cast<float>(static_cast<Wide>(s.x) + SPRITE_OFFSET),
             static_cast<float>(static_cast<Wide>(s.y) + SPRITE_OFFSET));
  const float t = p.clockSeconds();
  const float length =
      static_cast<float>(static_cast<Wide>(p.randomFraction()) * REST_SPREAD + REST_MIN);
  // Sheep 3 and 4 start with a long walk period, the others with a rest.
  if (k == 3 || k == 4) {
    s.walkStart = t;
    s.walkLength = length;
  } else {
    s.restStart = t;
    s.restLength = length;
  }
}

void drawStillPicture(GameState& g, Platform& p) {
  const float cx = static_cast<float>(randomCoordinate(p, PLACE_SPAN_X));
  const float cy = static_cast<float>(randomCoordinate(p, PLACE_SPAN_Y));
  p.putImage(g.sheepImage, cx, cy);
}

void drawPen(Platform& p) {
  const int left = static_cast<int>(PEN_LEFT), right = static_cast<int>(PEN_RIGHT);
  const int top = static_cast<int>(PEN_TOP), bottom = static_cast<int>(PEN_BOTTOM);
  p.drawLine({left, top}, {right, top});
  p.drawLine({left, bottom}, {left, top});
  p.drawLine({left, bottom}, {right, bottom});
}

}  // namespace

void startUp(GameState& g, Platform& p) {
  p.seedRandom(p.clockSeconds());
  g.startTime = p.clockSeconds();
  p.setGraphicsMode();
  buildImages(g, p);

  // Grey stays the foreground colour for the rest of the run: the pen and the report.
  p.setColor(COLOR_GREY);
  p.clearScreen();

  g.dog.x = randomPlace(p, PLACE_SPAN_X);
  g.dog.y = randomPlace(p, PLACE_SPAN_Y);
  // Not drawn here; a place where the dog is not makes the first tick draw it.
  g.dog.drawnX = static_cast<float>(static_cast<Wide>(g.dog.x) + 1);
  g.dog.drawnY = g.dog.y;

  g.lastTickTime = p.clockSeconds();

  for (int k = 1; k <= 5; ++k) placeSheep(g, p, k);
  drawStillPicture(g, p);
  drawStillPicture(g, p);
  drawPen(p);
}

}  // namespace herd
