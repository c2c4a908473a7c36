#include "platform/sdl/sdl_presenter.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sdl/sdl_video.h"
#include "tests/sdl/sdl_fixture.h"

namespace herd {
namespace {

using test::shownAt;

TEST(LayoutFor, LargestWholeScaleCentred) {
  const struct {
    int w, h, scale, left, top;
  } cases[] = {
      {640, 480, 1, 0, 0},      {1280, 960, 2, 0, 0},     {1400, 1000, 2, 60, 20},
      {1920, 1080, 2, 320, 60}, {1279, 959, 1, 319, 239}, {2000, 960, 2, 360, 0},
      {600, 400, 1, -20, -40},  // smaller than the screen: centred, cut at the edges
  };
  for (const auto& c : cases) {
    const Layout l = layoutFor(c.w, c.h);
    EXPECT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(l.left, c.left) << c.w << "x" << c.h;
    EXPECT_EQ(l.top, c.top) << c.w << "x" << c.h;
  }
}

TEST(InitialScale, FitsTheDesktopWithRoomForTheFrame) {
  const struct {
    int w, h, scale;
  } cases[] = {
      {1600, 1200, 2}, {1920, 1040, 2}, {1366, 728, 1}, {3840, 2120, 4},
      {2560, 1400, 2}, {800, 600, 1},   {300, 200, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(initialScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

class Presenter : public test::DummyVideo {
 protected:
  void SetUp() override {
    DummyVideo::SetUp();
    video_.emplace();
    window_.emplace();
    SDL_SetWindowSize(window(), 1400, 1000);  // scale 2 with bars of 60 and 20
    screen_.trackChanges(true);
    screen_.setGraphicsMode();
  }
  void TearDown() override {
    window_.reset();
    video_.reset();
  }
  SDL_Window* window() { return window_->get(); }

  // Every screen pixel shows as a 2 x 2 block of its palette colour inside the bars.
  void expectShowsScreen() {
    for (int y = 0; y < Screen::kHeight; y += 3) {
      for (int x = 0; x < Screen::kWidth; x += 3) {
        const std::uint32_t want = kPalette[screen_.pixel(x, y)];
        for (int d = 0; d < 4; ++d) {
          const int wx = 60 + 2 * x + d % 2, wy = 20 + 2 * y + d / 2;
          ASSERT_EQ(shownAt(window(), wx, wy), want) << "screen " << x << "," << y;
        }
      }
    }
  }

  std::optional<SdlVideo> video_;
  std::optional<SdlWindow> window_;
  Screen screen_;
};

TEST_F(Presenter, FirstPresentPaintsTheWholeWindowWithBlackBars) {
  SdlPresenter presenter(window());
  SDL_FillRect(SDL_GetWindowSurface(window()), nullptr, 0xFFFFFFFF);  // what was there before
  screen_.setColor(7);
  screen_.drawLine({0, 0}, {639, 479});
  screen_.drawFilledBox({600, 10}, {639, 40});
  presenter.present(screen_);

  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].w, 1400);
  EXPECT_EQ(presenter.lastSent()[0].h, 1000);
  EXPECT_EQ(presenter.layout().scale, 2);
  expectShowsScreen();
  for (const auto& [x, y] : {std::pair{0, 0}, {59, 500}, {1340, 500}, {700, 19}, {700, 980}})
    EXPECT_EQ(shownAt(window(), x, y), 0u) << "bar at " << x << "," << y;
}

TEST_F(Presenter, AMovedImageSendsOneSmallRectangle) {
  SdlPresenter presenter(window());
  presenter.present(screen_);

  Image image{6, 6, std::vector<std::uint8_t>(36, 14)};
  screen_.putImage(Image{6, 6, std::vector<std::uint8_t>(36, 0)}, 100, 50);
  screen_.putImage(image, 101, 50);
  presenter.present(screen_);

  ASSERT_EQ(presenter.lastSent().size(), 1u);
  const SDL_Rect r = presenter.lastSent()[0];
  EXPECT_EQ(r.x, 60 + 200);
  EXPECT_EQ(r.y, 20 + 100);
  EXPECT_EQ(r.w, 14);
  EXPECT_EQ(r.h, 12);
  expectShowsScreen();

  presenter.present(screen_);
  EXPECT_TRUE(presenter.lastSent().empty()) << "nothing changed, nothing sent";
}

TEST_F(Presenter, RepaintsEverythingWhenAskedAndOnANewSurface) {
  SdlPresenter presenter(window());
  screen_.setColor(15);
  screen_.plotPoint({5, 5});
  presenter.present(screen_);

  // Exposed: what is on the surface may be gone from the display.
  presenter.repaintAll();
  presenter.present(screen_);
  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].w, 1400);

  // Resized: a new surface and a new layout, even with nothing changed on the screen.
  SDL_SetWindowSize(window(), 1920, 1500);
  presenter.present(screen_);
  EXPECT_EQ(presenter.layout().scale, 3);
  EXPECT_EQ(presenter.layout().left, 0);
  EXPECT_EQ(presenter.layout().top, 30);
  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].h, 1500);
  for (int d = 0; d < 9; ++d) EXPECT_EQ(shownAt(window(), 15 + d % 3, 30 + 15 + d / 3), 0xFFFFFFu);
  EXPECT_EQ(shownAt(window(), 18, 45), 0u);
  EXPECT_EQ(shownAt(window(), 100, 10), 0u) << "bar";
}

// A window that stays 1280 x 960 whatever SDL asks of it, as with no window manager.
bool stuckAt1280x960(SDL_Window*, int& w, int& h) {
  w = 1280;
  h = 960;
  return true;
}

TEST_F(Presenter, LaysTheScreenOutInTheWindowTheDisplayReallyShows) {
  SdlPresenter presenter(window(), stuckAt1280x960);
  screen_.setColor(15);
  screen_.plotPoint({639, 479});
  presenter.present(screen_);
  // SDL's surface is 1400 x 1000, the window shows 1280 x 960 of it: scale 2 from its corner.
  EXPECT_EQ(presenter.layout().scale, 2);
  EXPECT_EQ(presenter.layout().left, 0);
  EXPECT_EQ(presenter.layout().top, 0);
  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].w, 1280);
  EXPECT_EQ(presenter.lastSent()[0].h, 960);
  EXPECT_EQ(shownAt(window(), 1279, 959), 0xFFFFFFu) << "the last pixel inside the window";

  // Full screen as SDL sees it: a bigger surface, the same window.
  SDL_SetWindowSize(window(), 1920, 1500);
  presenter.present(screen_);
  EXPECT_EQ(presenter.layout().scale, 2);
  EXPECT_EQ(presenter.layout().left, 0);
  EXPECT_EQ(presenter.layout().top, 0);
  EXPECT_EQ(shownAt(window(), 1279, 959), 0xFFFFFFu);

  // Changes are sent within what the window shows.
  screen_.plotPoint({0, 0});
  presenter.present(screen_);
  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].x, 0);
  EXPECT_EQ(presenter.lastSent()[0].w, 2);
}

TEST_F(Presenter, AClearedScreenIsSentWhole) {
  SdlPresenter presenter(window());
  presenter.present(screen_);
  screen_.setColor(15);
  screen_.plotPoint({5, 5});
  screen_.clear();
  screen_.plotPoint({7, 7});
  presenter.present(screen_);
  ASSERT_EQ(presenter.lastSent().size(), 1u);
  EXPECT_EQ(presenter.lastSent()[0].w, 1400);
  expectShowsScreen();
}

}  // namespace
}  // namespace herd
