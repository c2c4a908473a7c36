#pragma once
#include <SDL2/SDL.h>

#include <array>
#include <vector>

#include "machine/screen.h"
#include "platform/sdl/x11_rect_sender.h"
#include "platform/sdl/x11_window_size.h"

namespace herd {

// Where the 640 x 480 screen sits in a window: a whole scale factor, centred, black around it.
struct Layout {
  int scale = 1;
  int left = 0;
  int top = 0;
};

// The largest whole scale that fits the window (at least 1), centred.
Layout layoutFor(int windowWidth, int windowHeight);

// The window's size as its display has it, in pixels; false where only SDL can tell.
using WindowSizeQuery = bool (*)(SDL_Window* window, int& width, int& height);

// Shows the screen in a window through its window surface: a change is scaled into the
// surface and only the window rectangles it covers are sent to the display. The screen is laid
// out in the part of the surface the window really shows, which is smaller where the window
// did not get the size SDL asked for. On X the changes of a clock step go straight down the
// display connection (x11_rect_sender.h); whole repaints go through SDL.
class SdlPresenter {
 public:
  explicit SdlPresenter(SDL_Window* window, WindowSizeQuery realSize = x11WindowSize)
      : window_(window), realSize_(realSize), sender_(window) {}

  // Sends what changed since the last call, or all of it when a repaint is due.
  void present(Screen& screen);
  // The next present repaints the whole window: exposed, resized or full screen toggled.
  void repaintAll() { repaintDue_ = true; }
  // While paused the field is shown dimmed with "Paused" over it; the screen itself keeps the
  // game's picture. Each change repaints the whole window at the next present.
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  bool repaintDue() const { return repaintDue_; }

  // What the last present sent, in window pixels.
  const std::vector<SDL_Rect>& lastSent() const { return sent_; }
  const Layout& layout() const { return layout_; }
  // The part of the surface the window shows, from its top-left corner.

 private:
  bool takeSurface();
  void paint(const Screen& screen, const Rect& r, bool overBlack);
  void paintPausedNotice();

  SDL_Window* window_;
  WindowSizeQuery realSize_;
  X11RectSender sender_;
  SDL_Surface* surface_ = nullptr;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  Layout layout_;
  std::array<Uint32, 16> colours_{};
  std::array<Uint32, 16> dimmed_{};
  const std::array<Uint32, 16>* shown_ = &colours_;
  bool paused_ = false;
  bool repaintDue_ = true;
  std::vector<SDL_Rect> sent_;
};

}  // namespace herd
