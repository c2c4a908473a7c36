// x11-probe: what the end-to-end tests need of X that xdotool and ImageMagick do not give.
//
//   x11-probe launch OUT.ppm TIMEOUT -- COMMAND...
//       Starts COMMAND, finds its window, and saves the first frame with anything on it as a
//       PPM the moment it is shown. Prints "pid= window= x= y= width= height= first_frame_ms="
//       on one line, then waits for COMMAND and exits as it did (128 + signal if killed).
//   x11-probe close WINDOW
//       Asks the window to close as a window manager does, with WM_DELETE_WINDOW.
//   x11-probe geometry WINDOW
//       Prints "x= y= width= height=" of the window, x and y on the screen.
//   x11-probe wm TIMEOUT
//       Waits until a window manager runs on the display and maps the windows it is asked to.
//   x11-probe glyphs TEXT
//       Prints each character's glyph in the game's font: 16 rows as hex, one line each.
//   x11-probe pace SECONDS RATE
//       Sleeps RATE times a second for SECONDS, doing nothing else, and prints the CPU this
//       cost as "pace_cpu_percent=": what waking at a clock's pace alone costs on this machine.
//   x11-probe pace-draw SECONDS RATE [WINDOW]
//       The same, but at each step it also puts a 48 x 48 block of new pixels into a window of
//       its own and flushes, as the least an X client that shows a change at each clock step
//       does; prints "pace_draw_cpu_percent=". Given WINDOW, it also wakes for that window's
//       key presses and releases and reads them, as the least client that is played does.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "machine/font.h"

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string& what) {
  std::fprintf(stderr, "x11-probe: %s\n", what.c_str());
  return 2;
}

bool windowPid(Display* d, Window w, pid_t& pid) {
  const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      !data)
    return false;
  const bool ok = count == 1 && format == 32;
  if (ok) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  XFree(data);
  return ok;
}

// The process's mapped window among the children of `under`, or in a window manager's frame
// one level further down; 0 if none.
Window findWindow(Display* d, pid_t pid, Window under, int depth = 2, bool mapped = true) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    pid_t owner;
    XWindowAttributes a;
    if (windowPid(d, children[i], owner) && owner == pid &&
        XGetWindowAttributes(d, children[i], &a) && (!mapped || a.map_state == IsViewable))
      found = children[i];
  }
  for (unsigned int i = 0; i < n && !found && depth > 1; ++i)
    found = findWindow(d, pid, children[i], depth - 1, mapped);
  if (children) XFree(children);
  return found;
}

bool anythingOn(XImage* image) {
  if (image->bits_per_pixel == 32) {
    for (int y = 0; y < image->height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x)
        if (row[x] & 0xFFFFFF) return true;
    }
    return false;
  }
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (XGetPixel(image, x, y) & 0xFFFFFF) return true;
  return false;
}

int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 2;
}

int launch(const char* out, double timeoutSeconds, char** command) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  XSetErrorHandler(ignoreErrors);  // the window may go away while we look at it

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return fail("cannot fork");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test that started it
    // A test runner started as a background job has SIGINT ignored, and an ignored signal
    // stays ignored across exec: the game gets it as a player's shell would give it.
    signal(SIGINT, SIG_DFL);
    execvp(command[0], command);
    std::perror("x11-probe: exec");
    _exit(127);
  }
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  Window w = 0;
  XImage* frame = nullptr;
  XWindowAttributes a{};
  while (Clock::now() < deadline && !frame) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "x11-probe: the program ended before showing anything\n");
      return exitStatus(status);
    }
    if (!w) {
      w = findWindow(d, pid, DefaultRootWindow(d));
      if (!w) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      XGetWindowAttributes(d, w, &a);
    }
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) continue;
    if (anythingOn(image)) {
      frame = image;
    } else {
      XDestroyImage(image);
    }
  }
  if (!frame) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Which step did not happen tells a slow start from a window left blank.
    if (!w) {
      const Window unmapped = findWindow(d, pid, DefaultRootWindow(d), 3, false);
      if (!unmapped) return fail("no frame shown in time: the program has no window");
      Window root, parent, *children = nullptr;
      unsigned int n = 0;
      XQueryTree(d, unmapped, &root, &parent, &children, &n);
      if (children) XFree(children);
      return fail(
          "no frame shown in time: window " + std::to_string(unmapped) +
          " never mapped, its parent " +
          (parent == DefaultRootWindow(d) ? std::string("the root") : std::to_string(parent)));
    }
    XWindowAttributes now{};
    const bool there = XGetWindowAttributes(d, w, &now);
    return fail("no frame shown in time: window " + std::to_string(w) + " " +
                (!there                        ? "gone"
                 : now.map_state == IsViewable ? "mapped but black"
                                               : "no longer mapped") +
                ", " + std::to_string(now.width) + "x" + std::to_string(now.height));
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  FILE* f = std::fopen(out, "wb");
  if (!f) return fail(std::string("cannot write ") + out);
  std::fprintf(f, "P6\n%d %d\n255\n", frame->width, frame->height);
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      const unsigned long p = XGetPixel(frame, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  std::fclose(f);
  XDestroyImage(frame);

  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  std::printf("pid=%d window=%lu x=%d y=%d width=%d height=%d first_frame_ms=%.1f\n", pid, w, x, y,
              a.width, a.height, ms);
  std::fflush(stdout);
  XCloseDisplay(d);

  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return exitStatus(status);
}

int closeWindow(const char* id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  const Window w = std::strtoul(id, nullptr, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return sent ? 0 : fail("cannot send to the window");
}

int geometry(const char* id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  const Window w = std::strtoul(id, nullptr, 0);
  XWindowAttributes a{};
  int x = 0, y = 0;
  Window child;
  const bool ok = XGetWindowAttributes(d, w, &a) &&
                  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XCloseDisplay(d);
  if (!ok) return fail("no such window");
  std::printf("x=%d y=%d width=%d height=%d\n", x, y, a.width, a.height);
  return 0;
}

// True once a window of ours, mapped now, is shown: the window manager answers map requests.
bool mapAnswered(Display* d, std::chrono::milliseconds within) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  XFlush(d);
  const auto until = Clock::now() + within;
  bool mapped = false;
  while (!mapped && Clock::now() < until) {
    XEvent e;
    if (XCheckTypedWindowEvent(d, w, MapNotify, &e)) {
      mapped = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  XDestroyWindow(d, w);
  XSync(d, False);
  return mapped;
}

int waitForWindowManager(double timeoutSeconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool up = false;
  while (!up && Clock::now() < deadline) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    up = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                            &count, &after, &data) == Success &&
         data && count == 1;
    if (data) XFree(data);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // openbox names its check window before it maps the windows it is asked to: a window mapped
  // in between can stay unmapped for good, and SDL waits for it forever. Its answer to a map of
  // our own is what says it is ready; a request it dropped is tried again with a new window.
  bool answers = false;
  while (up && !answers && Clock::now() < deadline)
    answers = mapAnswered(d, std::chrono::milliseconds(1000));
  XCloseDisplay(d);
  if (!up) return fail("no window manager came up");
  return answers ? 0 : fail("the window manager maps no window");
}

int glyphs(const char* text) {
  for (const char* c = text; *c; ++c) {
    const std::uint8_t* rows = herd::fontGlyph(static_cast<unsigned char>(*c));
    for (int r = 0; r < 16; ++r) std::printf("%02x", rows[r]);
    std::printf("\n");
  }
  return 0;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A small window that the pace puts a block into at each step, and the key events it reads.
class BlockPutter {
 public:
  static constexpr int kSide = 48;

  bool open(Window keysOf) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    // Key events, unlike clicks, go to every client that asks for them.
    if (keysOf) XSelectInput(display_, keysOf, KeyPressMask | KeyReleaseMask);
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes a{};
    a.override_redirect = True;  // no window manager moves it, nor gives it the focus
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, 4 * kSide, 4 * kSide, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapWindow(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    pixels_.assign(kSide * kSide, 0);
    image_ = XCreateImage(display_, DefaultVisual(display_, screen),
                          static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_.data()), kSide, kSide, 32, kSide * 4);
    XSync(display_, False);
    return image_ != nullptr;
  }

  // Sleeps at most `millis` or until events come, and reads them all.
  void wait(int millis) {
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&connection, 1, millis) <= 0) return;
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
    }
  }

  void put(int n) {
    for (std::uint32_t& p : pixels_) p = static_cast<std::uint32_t>(n) * 0x10101u;
    XPutImage(display_, window_, gc_, image_, 0, 0, (n % 3) * kSide, (n / 3 % 3) * kSide, kSide,
              kSide);
    XFlush(display_);
  }

  ~BlockPutter() {
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (display_) XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  std::vector<std::uint32_t> pixels_;
};

int pace(double seconds, double rate, bool draw, Window keysOf) {
  if (!(seconds > 0) || !(rate > 0)) return fail("pace needs a time and a rate above 0");
  BlockPutter putter;
  if (draw && !putter.open(keysOf)) return fail("cannot open the display");
  const auto step =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
  const Clock::time_point start = Clock::now();
  const double cpu0 = cpuSeconds();
  Clock::time_point next = start;
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int n = 0; (next += step) < end; ++n) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left <= 0) break;
      if (draw) {
        putter.wait(static_cast<int>(left));
      } else {
        poll(nullptr, 0, static_cast<int>(left));
      }
    }
    if (draw) putter.put(n);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s=%.3f\n", draw ? "pace_draw_cpu_percent" : "pace_cpu_percent",
              100 * (cpuSeconds() - cpu0) / wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "launch" && argc > 5 && std::strcmp(argv[4], "--") == 0)
    return launch(argv[2], std::atof(argv[3]), argv + 5);
  if (mode == "close" && argc == 3) return closeWindow(argv[2]);
  if (mode == "geometry" && argc == 3) return geometry(argv[2]);
  if (mode == "wm" && argc == 3) return waitForWindowManager(std::atof(argv[2]));
  if (mode == "glyphs" && argc == 3) return glyphs(argv[2]);
  if (mode == "pace" && argc == 4) return pace(std::atof(argv[2]), std::atof(argv[3]), false, 0);
  if (mode == "pace-draw" && (argc == 4 || argc == 5))
    return pace(std::atof(argv[2]), std::atof(argv[3]), true,
                argc == 5 ? std::strtoul(argv[4], nullptr, 0) : 0);
  return fail(
      "usage: x11-probe launch OUT.ppm TIMEOUT -- COMMAND... | close WINDOW | geometry WINDOW | "
      "wm TIMEOUT | glyphs TEXT | pace SECONDS RATE | pace-draw SECONDS RATE [WINDOW]");
}
