// The icon drawn from the game's sheep: crisp whole-factor blocks, the same picture at every
// size, the sheep's 15 pixels in its colour on the field's black.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

#include "tools/icons/icon_art.h"

namespace herd {
namespace {

// One pixel a unit: the 8 x 8 picture the icon enlarges.
Image unitsOf(const Image& icon) {
  const int unit = icon.width / kIconUnits;
  Image small{kIconUnits, kIconUnits, {}};
  for (int y = 0; y < kIconUnits; ++y)
    for (int x = 0; x < kIconUnits; ++x) small.pixels.push_back(icon.at(x * unit, y * unit));
  return small;
}

TEST(Icon, EverySizeIsTheSamePictureInWholeBlocks) {
  const Image reference = unitsOf(drawIcon(8));
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const Image icon = drawIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size) * size);
    const int unit = size / kIconUnits;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        ASSERT_EQ(icon.at(x, y), reference.at(x / unit, y / unit))
            << "size " << size << " pixel " << x << "," << y;
  }
}

TEST(Icon, IsTheWhiteSheepCentredOnBlack) {
  const Image units = unitsOf(drawIcon(8));
  int white = 0, left = kIconUnits, right = -1, top = kIconUnits, bottom = -1;
  std::set<int> colours;
  for (int y = 0; y < kIconUnits; ++y)
    for (int x = 0; x < kIconUnits; ++x) {
      colours.insert(units.at(x, y));
      if (units.at(x, y) != 0) {
        ++white;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  EXPECT_EQ(colours, (std::set<int>{0, 15}));
  EXPECT_EQ(white, 15);
  // The sheep is 6 wide and 4 high: one unit of margin left and right, two above and below.
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 6);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(bottom, 5);
}

TEST(Icon, APictureWithinALargerSquareIsCentredOnTheFieldsBlack) {
  // Apple's 180 px icon holds the 176 px picture; a maskable one holds a smaller picture.
  for (const auto& [size, picture] : {std::pair{180, 176}, {192, 104}, {512, 288}, {64, 64}}) {
    const Image icon = drawIconWithin(size, picture);
    const Image art = drawIcon(picture);
    const int offset = (size - picture) / 2;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const bool inside =
            x >= offset && x < offset + picture && y >= offset && y < offset + picture;
        ASSERT_EQ(icon.at(x, y), inside ? art.at(x - offset, y - offset) : 0)
            << "size " << size << " pixel " << x << "," << y;
      }
  }
  EXPECT_THROW(drawIconWithin(64, 72), std::invalid_argument);
}

TEST(Icon, PicturesForAnySizeAndForTheMaskableSafeZone) {
  EXPECT_EQ(wholeIconPicture(180), 176);
  EXPECT_EQ(wholeIconPicture(192), 192);
  EXPECT_EQ(wholeIconPicture(7), 0);
  for (const int size : {48, 180, 192, 512}) {
    // The largest multiple of 8 whose corners stay inside the circle of 40% of the size.
    const auto inside = [size](int picture) {
      const double half = picture / 2.0;
      return 2 * half * half <= 0.16 * size * size;
    };
    const int picture = maskableIconPicture(size);
    EXPECT_EQ(picture % kIconUnits, 0) << size;
    EXPECT_TRUE(inside(picture)) << size;
    EXPECT_FALSE(inside(picture + kIconUnits)) << size;
  }
}

TEST(Icon, SizesThatAreNoMultipleOfEightAreRefused) {
  for (const int size : {0, -8, 12, 100}) EXPECT_THROW(drawIcon(size), std::invalid_argument);
}

}  // namespace
}  // namespace herd
