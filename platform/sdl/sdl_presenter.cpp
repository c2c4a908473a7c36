#include "platform/sdl/sdl_presenter.h"

#include <algorithm>

#include "machine/changes.h"
#include "machine/font.h"

namespace herd {

namespace {

constexpr Rect kWholeScreen{0, 0, Screen::kWidth, Screen::kHeight};

// The pause notice: its text at twice the size of the game's, white on a black box, in the
// middle of the field.
constexpr char kPausedText[] = "Paused";
constexpr int kNoticeTextScale = 2;
constexpr int kNoticeMargin = 8;
// The share of each colour's brightness left while paused.
constexpr int kDimNumerator = 2, kDimDenominator = 5;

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
      const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      colours_[i] = SDL_MapRGB(s->format, r, g, b);
      const auto dim = [](int c) {
        return static_cast<Uint8>(c * kDimNumerator / kDimDenominator);
      };
      dimmed_[i] = SDL_MapRGB(s->format, dim(r), dim(g), dim(b));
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
        SDL_FillRect(surface_, &block, (*shown_)[c]);
      }
      x = end;
    }
  }
}

void SdlPresenter::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  shown_ = paused ? &dimmed_ : &colours_;
  repaintDue_ = true;
}

void SdlPresenter::paintPausedNotice() {
  const int s = layout_.scale;
  const int length = static_cast<int>(sizeof kPausedText) - 1;
  const int width = length * Screen::kCellWidth * kNoticeTextScale;
  const int height = Screen::kCellHeight * kNoticeTextScale;
  const int x0 = (Screen::kWidth - width) / 2;
  const int y0 = (Screen::kHeight - height) / 2;
  SDL_Rect box{layout_.left + (x0 - kNoticeMargin) * s, layout_.top + (y0 - kNoticeMargin) * s,
               (width + 2 * kNoticeMargin) * s, (height + 2 * kNoticeMargin) * s};
  SDL_FillRect(surface_, &box, colours_[0]);
  const int dot = kNoticeTextScale * s;
  for (int i = 0; i < length; ++i) {
    const std::uint8_t* glyph = fontGlyph(static_cast<unsigned char>(kPausedText[i]));
    for (int row = 0; row < Screen::kCellHeight; ++row) {
      for (int bit = 0; bit < Screen::kCellWidth; ++bit) {
        if (!((glyph[row] >> (7 - bit)) & 1)) continue;
        SDL_Rect p{layout_.left + (x0 + (i * Screen::kCellWidth + bit) * kNoticeTextScale) * s,
                   layout_.top + (y0 + row * kNoticeTextScale) * s, dot, dot};
        SDL_FillRect(surface_, &p, colours_[15]);
      }
    }
  }
}

void SdlPresenter::present(Screen& screen) {
  sent_.clear();
  if (!takeSurface()) return;
  std::vector<Rect> changes = joinChanges(screen.takeChanges());
  const bool whole = changes.size() == 1 && isWholeScreen(changes[0]);
  // The notice lies over the field: under it, any change is a whole repaint.
  const bool repaint = repaintDue_ || whole || (paused_ && !changes.empty());
  if (repaint) {
    SDL_FillRect(surface_, nullptr, colours_[0]);
    paint(screen, kWholeScreen, true);
    if (paused_) paintPausedNotice();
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
  if (!repaint && sender_.send(surface_, sent_.data(), static_cast<int>(sent_.size()))) return;
  if (SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) != 0) {
    // The surface went away under us: show everything on a fresh one next time.
    repaintDue_ = true;
  }
}

}  // namespace herd
