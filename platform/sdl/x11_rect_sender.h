#pragma once
#include <SDL2/SDL.h>

namespace herd {

// Sends rectangles of a window's surface to its X window with a plain put of their pixels: the
// pixels go down the connection and nothing waits for the server. SDL's own update puts them
// through shared memory and then waits for the server to be done with it, a round trip and a
// sleep each time; for the few small rectangles a clock step changes, sending them is cheaper.
// Whole repaints stay with SDL's update, for which shared memory is the quicker.
class X11RectSender {
 public:
  explicit X11RectSender(SDL_Window* window);
  ~X11RectSender();
  X11RectSender(const X11RectSender&) = delete;
  X11RectSender& operator=(const X11RectSender&) = delete;

  // Sends the rectangles, in surface pixels, of the window's surface; false when it cannot
  // (not on X, a surface SDL shows through a texture of its own, or one whose pixels the
  // window's visual does not take as they are).
  bool send(SDL_Surface* surface, const SDL_Rect* rects, int count);

 private:
  bool imageFor(SDL_Surface* surface);
  void dropImage();

  SDL_Window* sdlWindow_;
  void* display_ = nullptr;  // X's Display
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  void* visual_ = nullptr;
  int depth_ = 0;
  void* image_ = nullptr;  // an XImage over the surface's pixels
  SDL_Surface* imageOf_ = nullptr;
  void* imagePixels_ = nullptr;
  int imageWidth_ = 0, imageHeight_ = 0;
  SDL_Surface* unfit_ = nullptr;  // the surface, and its pixels, no image could be made for
  void* unfitPixels_ = nullptr;
};

}  // namespace herd
