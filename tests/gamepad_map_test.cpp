// The gamepad's table, shared by the window and the page: every control found once at each
// front end's button, with a key the game knows (or the pause).
#include "frontend/gamepad_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machine/keys.h"

namespace herd {
namespace {

TEST(GamepadMap, EachControlHasOneButtonAtEachFrontEndAndAKnownKey) {
  std::set<int> sdl, standard;
  std::set<PadControl> controls;
  for (const PadMapping& m : kPadMappings) {
    EXPECT_TRUE(controls.insert(m.control).second) << m.key;
    EXPECT_TRUE(sdl.insert(m.sdlButton).second) << m.key << ": SDL button taken twice";
    EXPECT_TRUE(standard.insert(m.standardButton).second) << m.key << ": standard index twice";
    EXPECT_TRUE(std::string(m.key) == kPadPause || keyFromName(m.key)) << m.key;
    EXPECT_EQ(padControlAtSdlButton(m.sdlButton), m.control) << m.key;
    EXPECT_EQ(padControlAtStandardButton(m.standardButton), m.control) << m.key;
    EXPECT_EQ(padMapping(m.control).key, m.key);
  }
  // The standard mapping's face buttons X and Y, the shoulders and the stick presses do nothing.
  for (const int unused : {2, 3, 4, 5, 6, 7, 10, 11, 16, -1, 99})
    EXPECT_EQ(padControlAtStandardButton(unused), std::nullopt) << unused;
}

TEST(GamepadMap, TheStickSteersAsTheDpad) {
  struct Case {
    bool vertical;
    int side;
    const char* key;
  };
  for (const Case& c :
       {Case{false, -1, "J"}, Case{false, 1, "L"}, Case{true, -1, "I"}, Case{true, 1, "K"}})
    EXPECT_STREQ(padMapping(padControlOfStick(c.vertical, c.side)).key, c.key) << c.key;
}

}  // namespace
}  // namespace herd
