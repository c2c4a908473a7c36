/*
 * Compares the game state and the screen after each tick with the rules of lawful play and records
 * every breach as text or as a count. started() has to come first: it lists the wall pixels to
 * guard and copies the animals. Each ticked() then checks the new state against those copies and
 * replaces them as its last step, so a sheep's path always runs from one tick to the next.
 * finished() adds the outcome and a last scan of the whole screen.
 */
#include "tests/stress/invariants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/constants.h"

namespace herd::stress {

namespace {

std::string num(double v) {
  char buf[40];
  // Nine significant digits tell any two floats apart, so a place just over a limit does not print
  // as the limit itself.
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

std::string at(double x, double y) {
  std::string out = "(";
  out += num(x);
  out += ", ";
  out += num(y);
  out += ')';
  return out;
}

// The pen's three wall lines, as start-up draws them.
struct Wall {
  const char* name;
  bool horizontal;
  double line;      // y of a horizontal wall, x of a vertical one
  double from, to;  // its extent along the other axis, ends included
};

constexpr Wall kWalls[] = {
    {"top", true, PEN_TOP, PEN_LEFT, PEN_RIGHT},
    {"left", false, PEN_LEFT, PEN_TOP, PEN_BOTTOM},
    {"bottom", true, PEN_BOTTOM, PEN_LEFT, PEN_RIGHT},
};

// Whether (x, y) lies in the open band of the given margin around the wall.
bool inBand(const Wall& w, double margin, double x, double y) {
  const double along = w.horizontal ? x : y;
  const double across = w.horizontal ? y : x;
  // The comparisons are strict, so a place exactly one margin away is outside the band: a dog
  // pushed off the left wall at x 190 comes to rest at 194 and passes, while 193.5 fails.
  return w.from - margin < along && along < w.to + margin && w.line - margin < across &&
         across < w.line + margin;
}

// Whether the straight path from a to b meets the wall line, its end pixels included.
bool meetsWall(const Wall& w, double ax, double ay, double bx, double by) {
  const double a = (w.horizontal ? ay : ax) - w.line;
  const double b = (w.horizontal ? by : bx) - w.line;
  const double a2 = w.horizontal ? ax : ay;
  const double b2 = w.horizontal ? bx : by;
  if ((a < 0 && b < 0) || (a > 0 && b > 0)) return false;
  if (a == b) {  // both on the line: the path runs along it
    return std::max(a2, b2) >= w.from && std::min(a2, b2) <= w.to;
  }
  // Finds where the path crosses the line, by the share of the way at which the distance reaches
  // 0. From (248, 134) to (252, 146) the bottom wall at y 140 gives a = -6 and b = 6, so half the
  // way, at x 250: the wall's last pixel, which still counts. The division is sound because a == b
  // has returned above.
  const double where = a2 + (b2 - a2) * (a / (a - b));
  return w.from <= where && where <= w.to;
}

bool insidePen(double x, double y) {
  return PEN_LEFT < x && x < PEN_RIGHT && PEN_TOP < y && y < PEN_BOTTOM;
}

bool halfPixel(float v) {
  // Doubling a float is exact in double, so no rounding can hide an error: 193.5 gives 387 and
  // passes, 300.25 gives 600.5 and fails.
  const double twice = static_cast<double>(v) * 2;
  return std::floor(twice) == twice;
}

constexpr bool allowedColor(std::uint8_t c) {
  return c == COLOR_BLACK || c == COLOR_GREY || c == COLOR_YELLOW || c == COLOR_WHITE;
}

// The 6 x 6 square that an object's image covers when put for the place (x, y).
Rect imageSquare(float x, float y) {
  return {static_cast<int>(std::nearbyint(x + SPRITE_OFFSET)),
          static_cast<int>(std::nearbyint(y + SPRITE_OFFSET)), 6, 6};
}

bool contains(Rect r, Point p) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

std::vector<Point> wallPixels() {
  std::vector<Point> out;
  for (int x = static_cast<int>(PEN_LEFT); x <= static_cast<int>(PEN_RIGHT); ++x) {
    out.push_back({x, static_cast<int>(PEN_TOP)});
    out.push_back({x, static_cast<int>(PEN_BOTTOM)});
  }
  // The corners already belong to the top and bottom walls, so the left wall leaves them out and
  // no pixel is listed twice.
  for (int y = static_cast<int>(PEN_TOP) + 1; y < static_cast<int>(PEN_BOTTOM); ++y)
    out.push_back({static_cast<int>(PEN_LEFT), y});
  return out;
}

}  // namespace

InvariantChecker::InvariantChecker(Screen& screen, CheckOptions options)
    : screen_(screen), options_(options) {
  screen_.trackChanges(true);
}

void InvariantChecker::fail(const std::string& what) {
  ++violationCount_;
  // Only the text is limited; the count above goes on rising, and ok() relies on the count.
  if (violations_.size() < options_.keepViolations) {
    violations_.push_back("tick " + std::to_string(ticks_) + ": " + what);
  }
}

std::string InvariantChecker::summary() const {
  std::string out;
  for (const std::string& v : violations_) out += v + "\n";
  const auto more = violationCount_ - static_cast<std::int64_t>(violations_.size());
  if (more > 0) out += "... and " + std::to_string(more) + " more\n";
  return out;
}

void InvariantChecker::remember(const GameState& g) {
  dogBefore_ = g.dog;
  sheepBefore_ = g.sheep;
}

void InvariantChecker::started(const GameState& g) {
  guardedWall_ = wallPixels();
  // Start-up's own changes are dropped, since the full scan below covers them.
  screen_.takeChanges();
  checkColors({0, 0, Screen::kWidth, Screen::kHeight});
  checkWalls();
  remember(g);
}

void InvariantChecker::checkDog(const Dog& d) {
  // This comes first because later checks would let such values through: NaN makes every band
  // comparison false, and infinity equals its own floor in halfPixel().
  for (const float v : {d.x, d.y, d.drawnX, d.drawnY, d.vx, d.vy, d.facing}) {
    if (!std::isfinite(v)) {
      fail("the dog has a value that is not finite");
      return;
    }
  }
  if (!(DOG_MIN <= d.x && d.x <= DOG_MAX_X && DOG_MIN <= d.y && d.y <= DOG_MAX_Y))
    fail("the dog is off the field at " + at(d.x, d.y));
  for (const Wall& w : kWalls) {
    if (inBand(w, DOG_WALL_MARGIN, d.x, d.y))
      fail("the dog is inside the " + std::string(w.name) + " band at " + at(d.x, d.y));
  }
  if (d.drawnX != d.x || d.drawnY != d.y)
    fail("the dog is at " + at(d.x, d.y) + " but drawn at " + at(d.drawnX, d.drawnY));
  if (!halfPixel(d.x) || !halfPixel(d.y) || !halfPixel(d.vx) || !halfPixel(d.vy)) {
    fail("the dog is off the half-pixel grid: at " + at(d.x, d.y) + ", speed " + at(d.vx, d.vy));
  }
}

void InvariantChecker::checkSheep(int number, const Sheep& s, const Sheep& before, bool firstTick) {
  const std::string name = "sheep " + std::to_string(number);
  for (const float v : {s.x, s.y, s.drawnX, s.drawnY, s.walkVX, s.walkVY, s.restStart, s.restLength,
                        s.walkStart, s.walkLength}) {
    if (!std::isfinite(v)) {
      fail(name + " has a value that is not finite");
      return;
    }
  }
  if (!(SHEEP_MIN <= s.x && s.x <= SHEEP_MAX_X && SHEEP_MIN <= s.y && s.y <= SHEEP_MAX_Y))
    fail(name + " is off the field at " + at(s.x, s.y));
  bool startedInBand = false;
  for (const Wall& w : kWalls) {
    if (inBand(w, SHEEP_WALL_MARGIN, s.x, s.y))
      fail(name + " is inside the " + std::string(w.name) + " band at " + at(s.x, s.y));
    startedInBand = startedInBand || inBand(w, SHEEP_WALL_MARGIN, before.x, before.y);
  }
  if (s.drawnX != s.x || s.drawnY != s.y)
    fail(name + " is at " + at(s.x, s.y) + " but drawn at " + at(s.drawnX, s.drawnY));

  // A sheep placed inside a band at start-up is pushed out by its first update to the side it
  // stands on after its move; from then on it starts every tick outside all bands.
  if (firstTick && startedInBand) return;
  for (const Wall& w : kWalls) {
    if (!meetsWall(w, before.x, before.y, s.x, s.y)) continue;
    const std::string how =
        insidePen(before.x, before.y) ? " left the pen through the " : " crossed the ";
    fail(name + how + w.name + " wall, from " + at(before.x, before.y) + " to " + at(s.x, s.y));
  }
}

void InvariantChecker::checkColors(Rect r) {
  // Clipped to the screen, because the loop reads the pixel memory directly and a rectangle may
  // reach past an edge.
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.width, Screen::kWidth);
  const int y1 = std::min(r.y + r.height, Screen::kHeight);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = screen_.pixels() + static_cast<std::ptrdiff_t>(y) * Screen::kWidth;
    for (int x = x0; x < x1; ++x) {
      if (!allowedColor(row[x])) {
        fail("colour " + std::to_string(row[x]) + " at pixel " + at(x, y));
        // One report per rectangle is enough; a large spill would otherwise use up the kept
        // messages.
        return;
      }
    }
  }
}

void InvariantChecker::checkWalls() {
  for (const Point p : guardedWall_) {
    const int c = screen_.pixel(p.x, p.y);
    if (c != COLOR_GREY) {
      fail("wall pixel " + at(p.x, p.y) + " has colour " + std::to_string(c));
      return;
    }
  }
}

void InvariantChecker::ticked(const GameState& g) {
  ++ticks_;
  const bool firstTick = ticks_ == 1;
  if (firstTick) {
    // The first tick erases the dog's never-drawn first place and the start places of the
    // sheep it moves; whatever of the pen lies under those squares may go.
    std::vector<Rect> erased = {imageSquare(dogBefore_.drawnX, dogBefore_.drawnY)};
    for (std::size_t k = 0; k < g.sheep.size(); ++k) {
      const Sheep& b = sheepBefore_[k];
      // A sheep that stayed put was not erased, so the wall under it remains guarded.
      if (g.sheep[k].x != b.drawnX || g.sheep[k].y != b.drawnY)
        erased.push_back(imageSquare(b.drawnX, b.drawnY));
    }
    // The guarded list shrinks only here, and before checkWalls() runs below. A dog first drawn at
    // (191, 120) has its square at x 188 to 193, y 117 to 122, which frees six pixels of the left
    // wall.
    std::erase_if(guardedWall_, [&](Point p) {
      for (const Rect& r : erased)
        if (contains(r, p)) return true;
      return false;
    });
  }

  checkDog(g.dog);
  for (std::size_t k = 0; k < g.sheep.size(); ++k)
    checkSheep(static_cast<int>(k) + 1, g.sheep[k], sheepBefore_[k], firstTick);

  if (ticks_ % options_.fullScreenEvery == 0) {
    // The full scan makes the list needless, but it must still be emptied or it would carry over
    // into the next tick. fullScreenEvery must not be 0, as it is the divisor above.
    screen_.takeChanges();
    checkColors({0, 0, Screen::kWidth, Screen::kHeight});
  } else {
    for (const Rect& r : screen_.takeChanges()) checkColors(r);
  }
  checkWalls();
  // Must stay last: the checks above need the places from the tick before.
  remember(g);
}

void InvariantChecker::finished(const Outcome& outcome) {
  if (outcome.how == EndHow::Error) fail("the run stopped with \"" + outcome.message + "\"");
  screen_.takeChanges();
  checkColors({0, 0, Screen::kWidth, Screen::kHeight});
  checkWalls();
}

}  // namespace herd::stress
