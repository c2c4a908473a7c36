/*
 * Checks which X errors are dropped as left over from closing a window and which go on to the
 * earlier handler. No display is needed, because the handlers are called directly with errors
 * built here. Xlib has one error handler for the whole process, so the second test puts back the
 * default when it is done.
 */
#include "platform/sdl/x11_close_errors.h"

#include <gtest/gtest.h>

#ifdef HERD_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <vector>

namespace herd {
namespace {

constexpr unsigned long kOurs = 0x400002;

TEST(X11CloseErrors, OnlyTheWakeUpToTheGoneWindowIsLeftByClose) {
  struct Case {
    const char* what;
    XErrorFacts error;
    unsigned long gone;
    bool left;
  };
  // Each row after the first differs from it in one fact, so each condition is shown to matter by
  // itself.
  const Case cases[] = {
      {"wake-up to our gone window", {BadWindow, X_SendEvent, kOurs}, kOurs, true},
      {"window not gone yet", {BadWindow, X_SendEvent, kOurs}, 0, false},
      {"another window", {BadWindow, X_SendEvent, kOurs + 1}, kOurs, false},
      {"another request", {BadWindow, X_ConfigureWindow, kOurs}, kOurs, false},
      {"another error", {BadMatch, X_SendEvent, kOurs}, kOurs, false},
      {"a drawable gone", {BadDrawable, X_SendEvent, kOurs}, kOurs, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLeftByClose(c.error, c.gone), c.left) << c.what;
}

// Global because an XErrorHandler is a plain function pointer and cannot carry a capture.
std::vector<unsigned long> passedOn;

int recordError(Display*, XErrorEvent* e) {
  passedOn.push_back(e->resourceid);
  return 0;
}

XErrorEvent errorOn(unsigned long window, unsigned char code = BadWindow) {
  XErrorEvent e{};
  e.error_code = code;
  e.request_code = X_SendEvent;
  e.resourceid = window;
  return e;
}

// The handler in force, left in force.
XErrorHandler current() {
  // Xlib has no call that only reads the handler; setting one returns the one before, which is
  // then put back.
  const XErrorHandler h = XSetErrorHandler(nullptr);
  XSetErrorHandler(h);
  return h;
}

TEST(X11CloseErrors, PassesEveryOtherErrorToTheHandlerBeforeAndPutsItBack) {
  passedOn.clear();
  XSetErrorHandler(recordError);
  {
    X11CloseErrors errors;
    const XErrorHandler handler = current();
    ASSERT_NE(handler, &recordError);
    XErrorEvent e = errorOn(kOurs);
    handler(nullptr, &e);  // our window still open: an error like any other
    X11CloseErrors::windowGoing(kOurs);
    handler(nullptr, &e);  // gone: dropped
    XErrorEvent other = errorOn(kOurs + 1);
    handler(nullptr, &other);
    XErrorEvent match = errorOn(kOurs, BadMatch);
    handler(nullptr, &match);
  }
  // The second error on kOurs is missing because its window had gone by then. The last entry is
  // the BadMatch, passed on although it names the same window.
  EXPECT_EQ(passedOn, (std::vector<unsigned long>{kOurs, kOurs + 1, kOurs}));
  EXPECT_EQ(current(), &recordError);
  XSetErrorHandler(nullptr);
}

}  // namespace
}  // namespace herd
#endif
