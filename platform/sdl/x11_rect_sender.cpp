#include "platform/sdl/x11_rect_sender.h"

#ifdef HERD_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace herd {

#ifdef HERD_HAVE_X11

X11RectSender::X11RectSender(SDL_Window* window) : sdlWindow_(window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return;
  display_ = display;
  window_ = info.info.x11.window;
  visual_ = a.visual;
  depth_ = a.depth;
  gc_ = XCreateGC(display, window_, 0, nullptr);
}

X11RectSender::~X11RectSender() {
  dropImage();
  if (gc_) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
}

void X11RectSender::dropImage() {
  if (!image_) return;
  auto* image = static_cast<XImage*>(image_);
  image->data = nullptr;  // the pixels are the surface's
  XDestroyImage(image);
  image_ = nullptr;
  imageOf_ = nullptr;
}

bool X11RectSender::imageFor(SDL_Surface* surface) {
  if (image_ && surface == imageOf_ && surface->pixels == imagePixels_ &&
      surface->w == imageWidth_ && surface->h == imageHeight_)
    return true;
  dropImage();
  // One that did not fit is not tried again until SDL makes a new surface.
  if (surface == unfit_ && surface->pixels == unfitPixels_) return false;
  unfit_ = surface;
  unfitPixels_ = surface->pixels;
  XImage* image = XCreateImage(
      static_cast<Display*>(display_), static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
      ZPixmap, 0, static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
      static_cast<unsigned>(surface->h), 32, surface->pitch);
  if (!image) return false;
  image_ = image;
  // Only pixels the server reads as they lie in the surface: the same size and channels.
  if (image->bits_per_pixel != surface->format->BitsPerPixel ||
      image->byte_order != (SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst) ||
      image->red_mask != surface->format->Rmask || image->green_mask != surface->format->Gmask ||
      image->blue_mask != surface->format->Bmask) {
    dropImage();
    return false;
  }
  unfit_ = nullptr;
  unfitPixels_ = nullptr;
  imageOf_ = surface;
  imagePixels_ = surface->pixels;
  imageWidth_ = surface->w;
  imageHeight_ = surface->h;
  return true;
}

namespace {

// Where a machine has accelerated OpenGL, SDL shows the window's surface through a texture it
// draws with OpenGL (and keeps under this name); only its own update may show those pixels.
bool textureShown(SDL_Window* window) {
  return SDL_GetWindowData(window, "_SDL_WindowTextureData") != nullptr;
}

}  // namespace

bool X11RectSender::send(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  if (!gc_ || !surface->pixels || textureShown(sdlWindow_) || !imageFor(surface)) return false;
  auto* display = static_cast<Display*>(display_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    XPutImage(display, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), r.x, r.y, r.x,
              r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  XFlush(display);
  return true;
}

#else

X11RectSender::X11RectSender(SDL_Window* window) : sdlWindow_(window) {}
X11RectSender::~X11RectSender() = default;
void X11RectSender::dropImage() {}
bool X11RectSender::imageFor(SDL_Surface*) {
  return false;
}
bool X11RectSender::send(SDL_Surface*, const SDL_Rect*, int) {
  return false;
}

#endif

}  // namespace herd
