/*
 * Reduces a list of changed rectangles to the areas worth showing. Each is clipped first, so the
 * merging that follows compares only visible pixels, and pairs are merged until none qualifies.
 */
#include "machine/changes.h"

#include <algorithm>

#include "machine/screen.h"

namespace herd {

namespace {

long area(const Rect& r) {
  return static_cast<long>(r.width) * r.height;
}

Rect clipToScreen(const Rect& r) {
  const int x0 = std::max(r.x, 0);
  const int y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.width, Screen::kWidth);
  const int y1 = std::min(r.y + r.height, Screen::kHeight);
  // An x of -3 with width 8 becomes 0 with width 5; a rectangle wholly off the screen gets a zero
  // side and is dropped by joinChanges.
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

bool touch(const Rect& a, const Rect& b) {
  // With <=, rectangles that merely share an edge or a corner count as touching.
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height &&
         b.y <= a.y + a.height;
}

Rect bounds(const Rect& a, const Rect& b) {
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool isWholeScreen(const Rect& r) {
  return r.width == Screen::kWidth && r.height == Screen::kHeight;
}

std::vector<Rect> joinChanges(std::vector<Rect> changes) {
  std::vector<Rect> out;
  for (const Rect& c : changes) {
    const Rect r = clipToScreen(c);
    if (isWholeScreen(r)) return {r};
    if (r.width > 0 && r.height > 0) out.push_back(r);
  }
  // A moved image is a blank put and an image put a pixel or two apart: one rectangle.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < out.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        const Rect u = bounds(out[i], out[j]);
        // Two 6 x 6 areas one pixel apart in x have bounds of 42 pixels against 72, so they join;
        // shifted by 5 both ways, the bounds take 121 and they stay apart.
        if (touch(out[i], out[j]) && area(u) <= area(out[i]) + area(out[j])) {
          out[i] = u;
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
          // The larger rectangle may now fit with one already passed over, so the search restarts
          // from the first pair.
          joined = true;
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace herd
