#include "platform/sdl/sdl_video.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "machine/screen.h"
#include "platform/sdl/sdl_window_icon.h"

namespace herd {

namespace {

bool showsNothing(const std::string& driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// A failed try of one driver may have its library print to standard error (Wayland's does);
// the reason is given once, in our own line, instead.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

SdlVideo::SdlVideo() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      throw SdlError(std::string("cannot start SDL video: ") + SDL_GetError());
    return;
  }
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    if (showsNothing(driver)) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    int started;
    {
      QuietStderr quiet;
      started = SDL_Init(SDL_INIT_VIDEO);
    }
    if (started == 0) return;
    if (!reasons.empty()) reasons += "; ";
    reasons += SDL_GetError();
  }
  SDL_Quit();
  throw SdlError("no display to open a window on (" + reasons + ")");
}

SdlVideo::~SdlVideo() {
  SDL_Quit();
}

int initialScale(int usableWidth, int usableHeight) {
  constexpr int kFrameWidth = 32;
  constexpr int kFrameHeight = 64;
  return std::max(1, std::min((usableWidth - kFrameWidth) / Screen::kWidth,
                              (usableHeight - kFrameHeight) / Screen::kHeight));
}

SdlWindow::SdlWindow() {
  // On X the window surface is the display's own, with no GL context behind it: the cheapest
  // way to show a few changed rectangles. Other drivers have no such surface and make one
  // from a texture, so there SDL chooses. Nor should the window turn off the compositor.
  if (std::string(SDL_GetCurrentVideoDriver()) == "x11")
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  SDL_Rect usable{0, 0, Screen::kWidth, Screen::kHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = initialScale(usable.w, usable.h);
  window_ = SDL_CreateWindow("herd", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             Screen::kWidth * scale, Screen::kHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw SdlError(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, Screen::kWidth, Screen::kHeight);
  showWindowIcon(window_);
  if (!SDL_GetWindowSurface(window_)) {
    const std::string reason = SDL_GetError();
    X11CloseErrors::windowGoing(window_);
    SDL_DestroyWindow(window_);
    throw SdlError("cannot draw into the window: " + reason);
  }
  SDL_StartTextInput();
}

SdlWindow::~SdlWindow() {
  X11CloseErrors::windowGoing(window_);
  SDL_DestroyWindow(window_);
}

void SdlWindow::toggleFullScreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace herd
