#include "platform/sdl/sdl_presenter.h"

#include <algorithm>

#include "platform/changes.h"

namespace herd {

namespace {

constexpr Rect kWholeScreen{0, 0, Screen::kWidth, Screen::kHeight};

}  // namespace

Layout layoutFor(int windowWidth, int windowHeight) {
  Layout l;
  l.scale = std::max(1, std::min(windowWidth / Screen::kWidth, windowHeight / Screen::kHeight));
  l.left = (windowWidth - Screen::kWidth * l.scale) / 2;
  l.top = (windowHeight - Screen::kHeight * l.scale) / 2;
  return l;
}

bool SdlPresenter::takeSurface() {
  // The surface is replaced when the window's size changes; a new one holds nothing yet.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  if (s != surface_ || s->w != surfaceWidth_ || s->h != surfaceHeight_) {
    surface_ = s;
    surfaceWidth_ = s->w;
    surfaceHeight_ = s->h;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const std::uint32_t rgb = kPalette[i];
      colours_[i] = SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    repaintDue_ = true;
  }
  if (repaintDue_) {
    // Every change of the window's size or state asks for a repaint, so the size is looked up
    // then, not at each frame.
    int w = s->w;
    int h = s->h;
    if (realSize_ && realSize_(window_, w, h)) {
      w = std::min(w, s->w);
      h = std::min(h, s->h);
    }
    shownWidth_ = w;
    shownHeight_ = h;
    layout_ = layoutFor(w, h);
  }
  return true;
}

void SdlPresenter::paint(const Screen& screen, const Rect& r, bool overBlack) {
  // One fill per run of a colour along a row: the field is mostly black, so a whole repaint
  // over a black surface is a few hundred fills.
  const int s = layout_.scale;
  for (int y = r.y; y < r.y + r.height; ++y) {
    int x = r.x;
    while (x < r.x + r.width) {
      const std::uint8_t c = screen.pixel(x, y);
      int end = x + 1;
      while (end < r.x + r.width && screen.pixel(end, y) == c) ++end;
      if (!(overBlack && c == 0)) {
        SDL_Rect block{layout_.left + x * s, layout_.top + y * s, (end - x) * s, s};
        SDL_FillRect(surface_, &block, colours_[c]);
      }
      x = end;
    }
  }
}

void SdlPresenter::present(Screen& screen) {
  sent_.clear();
  if (!takeSurface()) return;
  std::vector<Rect> changes = joinChanges(screen.takeChanges());
  const bool whole = changes.size() == 1 && isWholeScreen(changes[0]);
  if (repaintDue_ || whole) {
    SDL_FillRect(surface_, nullptr, colours_[0]);
    paint(screen, kWholeScreen, true);
    sent_.push_back({0, 0, shownWidth_, shownHeight_});
  } else {
    const SDL_Rect window{0, 0, shownWidth_, shownHeight_};
    const int s = layout_.scale;
    for (const Rect& r : changes) {
      paint(screen, r, false);
      const SDL_Rect scaled{layout_.left + r.x * s, layout_.top + r.y * s, r.width * s,
                            r.height * s};
      SDL_Rect shown;
      if (SDL_IntersectRect(&scaled, &window, &shown)) sent_.push_back(shown);
    }
  }
  repaintDue_ = false;
  if (sent_.empty()) return;
  if (SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) != 0) {
    // The surface went away under us: show everything on a fresh one next time.
    repaintDue_ = true;
  }
}

}  // namespace herd
