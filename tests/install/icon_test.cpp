// The icon drawn from the game's sheep: crisp whole-factor blocks, the same picture at every
// size, the sheep's 15 pixels in its colour on the field's black.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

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

TEST(Icon, SizesThatAreNoMultipleOfEightAreRefused) {
  for (const int size : {0, -8, 12, 100}) EXPECT_THROW(drawIcon(size), std::invalid_argument);
}

}  // namespace
}  // namespace herd
