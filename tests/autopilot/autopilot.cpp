#include "tests/autopilot/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "game/constants.h"
#include "machine/keys.h"

namespace herd {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k};
}
double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double length(Vec a) {
  return std::hypot(a.x, a.y);
}
Vec unit(Vec a) {
  const double l = length(a);
  return l > 0 ? a * (1 / l) : Vec{1, 0};
}

// An open rectangle that a path may not cross.
struct Box {
  double x0, y0, x1, y1;
  bool contains(Vec p) const { return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1; }
};

// Whether some stretch of the segment runs strictly inside the box.
bool crosses(Vec a, Vec b, const Box& r) {
  double t0 = 0, t1 = 1;
  const Vec d = b - a;
  const auto clip = [&](double p, double q) {  // keeps t with p * t < q
    if (p == 0) return q > 0;
    const double t = q / p;
    if (p < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return t0 < t1;
  };
  return clip(-d.x, a.x - r.x0) && clip(d.x, r.x1 - a.x) && clip(-d.y, a.y - r.y0) &&
         clip(d.y, r.y1 - a.y) && t1 - t0 > 1e-9;
}

double distanceToSegment(Vec c, Vec a, Vec b) {
  const Vec d = b - a;
  const double l2 = dot(d, d);
  const double t = l2 > 0 ? std::clamp(dot(c - a, d) / l2, 0.0, 1.0) : 0.0;
  return length(a + d * t - c);
}

// The shortest path from nodes[0] to nodes[1] through the other nodes, each step costing
// `step(u, v)` (infinite where blocked): its cost, and the first point on it more than a pixel and
// a half away, to head for now. Unreachable: straight at the goal.
template <typename Step>
std::pair<double, Vec> shortestPath(const std::vector<Vec>& nodes, Step step) {
  const std::size_t n = nodes.size();
  std::vector<double> cost(n, std::numeric_limits<double>::infinity());
  std::vector<std::size_t> from(n, 0);
  std::vector<bool> done(n, false);
  cost[0] = 0;
  for (;;) {
    std::size_t u = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!done[i] && std::isfinite(cost[i]) && (u == n || cost[i] < cost[u])) u = i;
    if (u == n || u == 1) break;
    done[u] = true;
    for (std::size_t v = 1; v < n; ++v) {
      if (done[v]) continue;
      const double c = cost[u] + step(u, v);
      if (c < cost[v]) {
        cost[v] = c;
        from[v] = u;
      }
    }
  }
  if (!std::isfinite(cost[1])) return {length(nodes[1] - nodes[0]) + 1000, nodes[1]};
  std::vector<std::size_t> path{1};
  while (path.back() != 0) path.push_back(from[path.back()]);
  std::size_t next = 1;
  for (auto k = path.rbegin() + 1; k != path.rend(); ++k) {
    if (length(nodes[*k] - nodes[0]) > 1.5) {
      next = *k;
      break;
    }
  }
  return {cost[1], nodes[next]};
}

constexpr double kBlocked = std::numeric_limits<double>::infinity();

// Where the sheep are driven: deep in the pen, so that their random walks do not carry them out.
const Vec kPenGoal{205, 120};
// A sheep is left alone once it stands this deep inside.
bool deepInPen(const Sheep& s) {
  return s.x < 232 && PEN_TOP < s.y && s.y < PEN_BOTTOM && PEN_LEFT < s.x;
}

// The walls as the sheep meet them: the bands a sheep is pushed out of, which a sheep's route
// may not cross, and the same widened on their outer sides, which it keeps off once under way
// (and leaves where it starts in them). The inside of the pen and its open side stay free.
constexpr std::array<Box, 3> kSheepBands{
    {{185, 95, 255, 105}, {185, 95, 195, 145}, {185, 135, 255, 145}}};
constexpr std::array<Box, 3> kSheepWide{
    {{182, 92, 258, 105}, {182, 135, 258, 148}, {182, 92, 195, 148}}};
// Turning points around the pen for a sheep, the last one in front of its open side.
const std::array<Vec, 5> kSheepTurns{{{167, 77}, {273, 77}, {273, 163}, {167, 163}, {285, 120}}};

// The bands the dog is pushed out of, and its turning points around them: off the left wall by
// more than the flight range, so that passing by it never drives a penned sheep to the open side.
constexpr std::array<Box, 3> kDogBands{
    {{186, 96, 254, 104}, {186, 96, 194, 144}, {186, 136, 254, 144}}};
// The same with a little room to spare, for the dog's stand behind a sheep; and with more, which
// the dog's way keeps off where it neither starts nor ends in it.
constexpr std::array<Box, 3> kDogBandsWide{
    {{185.5, 95.5, 254.5, 104.5}, {185.5, 95.5, 194.5, 144.5}, {185.5, 135.5, 254.5, 144.5}}};
constexpr std::array<Box, 3> kDogBandsWider{
    {{183, 93, 257, 107}, {183, 93, 197, 147}, {183, 133, 257, 147}}};
const std::array<Vec, 6> kDogTurns{
    {{155, 84}, {265, 84}, {265, 156}, {155, 156}, {265, 112}, {265, 128}}};

// The dog circles the sheep it is about to drive at this distance, out of its flight range.
constexpr double kCircleRadius = 36;
// Where the dog stands to drive a sheep: behind it, inside the flight range, so that each tick
// it moves the sheep ahead by the dog's own speed.
constexpr double kDriveDistance = 20;
constexpr double kStageDistance = 40;

bool bandsClear(Vec a, Vec b, const std::array<Box, 3>& bands) {
  for (const Box& r : bands)
    if (crosses(a, b, r)) return false;
  return true;
}

// How far the dog can go from `s` along the unit `dir` before a field edge.
double roomBehind(Vec s, Vec dir) {
  double t = std::numeric_limits<double>::infinity();
  if (dir.x < 0) t = std::min(t, (s.x - DOG_MIN) / -dir.x);
  if (dir.x > 0) t = std::min(t, (DOG_MAX_X - s.x) / dir.x);
  if (dir.y < 0) t = std::min(t, (s.y - DOG_MIN) / -dir.y);
  if (dir.y > 0) t = std::min(t, (DOG_MAX_Y - s.y) / dir.y);
  return t;
}

Vec intoField(Vec p, double low, double highX, double highY) {
  return {std::clamp(p.x, low, highX), std::clamp(p.y, low, highY)};
}

// The sheep's route into the pen: its length, and the point to drive it towards now. Its first
// leg must leave the dog room behind the sheep on the sheep's side of the walls; a sheep against
// a wall is first driven along it. A way that got stuck (`shunned`) is tried last.
std::pair<double, Vec> sheepRoute(Vec s, Vec shunned = {0, 0}) {
  std::vector<Vec> nodes{s, kPenGoal};
  nodes.insert(nodes.end(), kSheepTurns.begin(), kSheepTurns.end());
  constexpr int kWays = 8;
  for (int i = 0; i < kWays; ++i) {
    const double a = i * 360 * kDegree / kWays;
    const Vec p =
        intoField(s + Vec{std::cos(a), std::sin(a)} * 30, SHEEP_MIN, SHEEP_MAX_X, SHEEP_MAX_Y);
    if (length(p - s) > 5) nodes.push_back(p);
  }
  return shortestPath(nodes, [&](std::size_t u, std::size_t v) {
    const Vec a = nodes[u], b = nodes[v];
    for (const Box& r : kSheepWide)
      if (u != 0 && !r.contains(a) && crosses(a, b, r)) return kBlocked;
    if (!bandsClear(a, b, kSheepBands)) return kBlocked;
    if (u == 0) {
      const Vec back = unit(a - b);
      const Vec stand = a + back * std::min(kStageDistance, roomBehind(a, back));
      if (!bandsClear(a, stand, kDogBandsWide)) return kBlocked;
      if (dot(unit(b - a), shunned) > std::cos(30 * kDegree)) return length(b - a) + 500;
    }
    return length(b - a);
  });
}

// The dog's way to `goal` around the pen and around the sheep at `s`, which it must not alarm:
// the point to head for now. The way it took last time (`before`) is kept unless another is
// clearly better, so that the dog does not waver between two.
Vec dogRoute(Vec dog, Vec goal, Vec s, Vec before) {
  std::vector<Vec> nodes{dog, goal};
  nodes.insert(nodes.end(), kDogTurns.begin(), kDogTurns.end());
  constexpr int kAround = 12;
  for (int i = 0; i < kAround; ++i) {
    const double a = i * 360 * kDegree / kAround;
    nodes.push_back(intoField(s + Vec{std::cos(a), std::sin(a)} * (kCircleRadius + 6), DOG_MIN,
                              DOG_MAX_X, DOG_MAX_Y));
  }
  // A path may end nearer the sheep than the circle, and start nearer when the dog is, but never
  // come much nearer still; from where the dog stands it may cut a little closer, so that a way
  // once open stays open while the dog follows it.
  const double circle = std::min(kCircleRadius, length(goal - s));
  return shortestPath(nodes,
                      [&](std::size_t u, std::size_t v) {
                        const Vec a = nodes[u], b = nodes[v];
                        const bool kept = u == 0 && length(b - before) < 3;
                        const double keep =
                            u == 0 ? std::min(circle, length(a - s)) - (kept ? 5 : 3) : circle - 1;
                        if (distanceToSegment(s, a, b) < keep || !bandsClear(a, b, kDogBands))
                          return kBlocked;
                        for (const Box& r : kDogBandsWider)
                          if (!kept && !r.contains(a) && !r.contains(b) && crosses(a, b, r))
                            return kBlocked;
                        return std::max(0.0, length(b - a) - (kept ? 5 : 0));
                      })
      .second;
}

// A speed of whole half steps per axis heading for `to`, at most about `speed` along the way. A
// small offset across the way still gets a half step, or the dog would never make it up.
Vec velocityTowards(Vec from, Vec to, double speed) {
  const Vec d = to - from;
  const double l = length(d);
  if (l < 0.75) return {0, 0};
  const Vec v = unit(d) * std::min(speed, l);
  const auto halfSteps = [](double c, double away) {
    const double q = std::round(c / STEER_STEP) * STEER_STEP;
    return q == 0 && std::abs(away) >= 0.5 && std::abs(c) >= 0.12 ? std::copysign(STEER_STEP, c)
                                                                  : q;
  };
  Vec q{halfSteps(v.x, d.x), halfSteps(v.y, d.y)};
  if (q.x == 0 && q.y == 0) {
    if (std::abs(v.x) >= std::abs(v.y)) {
      q.x = std::copysign(STEER_STEP, v.x);
    } else {
      q.y = std::copysign(STEER_STEP, v.y);
    }
  }
  return q;
}

Vec at(const Sheep& s) {
  return {s.x, s.y};
}

}  // namespace

std::string scriptSeconds(std::int64_t micros) {
  std::string fraction = std::to_string(micros % 1000000);
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(micros / 1000000) + "." + fraction;
}

Autopilot::Autopilot(Settings settings)
    : MemoryPlatform(MemoryPlatform::Settings{
          settings.startMicros, settings.pollMicros, settings.untilMicros, {}}) {
  script_ = "# a game played by the test autopilot\nstart " + scriptSeconds(settings.startMicros) +
            "\npoll " + scriptSeconds(settings.pollMicros) + "\nuntil " +
            scriptSeconds(settings.untilMicros) + "\n";
  takeInputFrom(keyboard_);
}

Outcome Autopilot::play(GameObserver* watcher) {
  watcher_ = watcher;
  return playGame(game_, *this, this);
}

void Autopilot::started(const GameState& g) {
  if (watcher_) watcher_->started(g);
}

void Autopilot::keyRead(const GameState& g, const std::string& key) {
  if (watcher_) watcher_->keyRead(g, key);
}

void Autopilot::ticked(const GameState& g) {
  ++ticks_;
  if (watcher_) watcher_->ticked(g);
  steer(g);
}

std::string Autopilot::Keyboard::pollKey() {
  // The pen count reaches five only in the tick that ends the game; the report polls next.
  if (pilot_.game_.pennedCount >= SHEEP_COUNT && !pilot_.reportAnswered_) {
    pilot_.reportAnswered_ = true;
    pilot_.type("z");
  }
  return behind().pollKey();
}

void Autopilot::type(const std::string& key) {
  typeKey(key);
  // The key joins the queue after this poll, so the script gives it a moment just after it:
  // replayed, it is read by the same poll as here.
  script_ += "at " + scriptSeconds(elapsedMicros() + 1) + " " + keyName(key) + "\n";
}

// One sheep at a time, the nearest to fetch first, until it stands deep in the pen: the dog goes
// round it, out of its flight range, to the stand behind it on the line from the next point of
// its route, then walks at it, so that it flees ahead at the dog's pace.
void Autopilot::steer(const GameState& g) {
  const Vec dog{g.dog.x, g.dog.y};

  if (target_ >= 0 && deepInPen(g.sheep[static_cast<std::size_t>(target_)])) target_ = -1;
  if (target_ < 0) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 5; ++i) {
      const Sheep& s = g.sheep[static_cast<std::size_t>(i)];
      if (deepInPen(s)) continue;
      const double cost = length(at(s) - dog) + sheepRoute(at(s)).first;
      if (cost < best) {
        best = cost;
        target_ = i;
      }
    }
    pushing_ = false;
  }

  Vec want{0, 0};
  if (target_ >= 0) {
    const Vec s = at(g.sheep[static_cast<std::size_t>(target_)]);
    // A sheep that stops moving while driven is caught on a wall's corner: drive it another way
    // for a while.
    if (!pushing_ || length(s - Vec{stuckX_, stuckY_}) > 4) {
      stuckX_ = s.x;
      stuckY_ = s.y;
      stuckSince_ = ticks_;
    } else if (ticks_ - stuckSince_ > 80) {
      const Vec way = unit(sheepRoute(s, {shunX_, shunY_}).second - s);
      shunX_ = way.x;
      shunY_ = way.y;
      shunUntil_ = ticks_ + 300;
      stuckSince_ = ticks_;
    }
    if (ticks_ > shunUntil_) shunX_ = shunY_ = 0;
    const Vec ahead = sheepRoute(s, {shunX_, shunY_}).second;
    Vec back = unit(s - ahead);
    // Near a field edge the dog stands where the line behind the sheep meets the edge: from
    // there it still drives the sheep straight ahead.
    const double room = std::min(kStageDistance, roomBehind(s, back));
    const Vec stage = s + back * room;
    const Vec drive = s + back * std::min(room, kDriveDistance);
    const Vec offset = dog - s;
    const double along = dot(unit(offset), back);
    const double distance = length(offset);
    if (!bandsClear(dog, drive, kDogBands)) {
      pushing_ = false;
    } else if (pushing_) {
      pushing_ = along > std::cos(45 * kDegree) && distance < room + 15;
    } else {
      pushing_ = along > std::cos(20 * kDegree) && distance < room + 6;
    }
    if (pushing_) {
      want = velocityTowards(dog, drive, 1.0);
    } else {
      double nearest = std::numeric_limits<double>::infinity();
      for (const Sheep& other : g.sheep) nearest = std::min(nearest, length(at(other) - dog));
      // A stand inside the flight range is won only by outrunning the fleeing sheep.
      const double speed = nearest > 70 || room < FLEE_RADIUS ? 3.0 : 1.5;
      const Vec next = dogRoute(dog, stage, s, {nextX_, nextY_});
      nextX_ = next.x;
      nextY_ = next.y;
      want = velocityTowards(dog, next, speed);
    }
  }

  // Space first when that takes fewer keys than stepping each speed.
  const auto steps = [](double from, double to) { return std::abs(to - from) / STEER_STEP; };
  double vx = g.dog.vx, vy = g.dog.vy;
  if (steps(vx, want.x) + steps(vy, want.y) > steps(0, want.x) + steps(0, want.y) + 1 ||
      (want.x == 0 && want.y == 0 && (vx != 0 || vy != 0))) {
    type(" ");
    vx = vy = 0;
  }
  for (; vx < want.x; vx += STEER_STEP) type("L");
  for (; vx > want.x; vx -= STEER_STEP) type("J");
  for (; vy < want.y; vy += STEER_STEP) type("K");
  for (; vy > want.y; vy -= STEER_STEP) type("I");
}

}  // namespace herd
