// The reference games: herd-sim must give the same record, event for event and value for value,
// and the same final screen outside the report's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_runner.h"
#include "tools/png/png_file.h"

namespace herd {
namespace {

using test::field;
using test::lines;

// Each parameter is the base name of a .herd game, its .jsonl record and its .png screen. One run
// yields both record and picture; the reference record's last line also decides the exit code and
// the screen cells to skip.
class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, TraceMatchesTheReferenceRecord) {
  const std::string dir = std::string(HERD_TEST_DATA) + "/golden/";
  const std::string name = GetParam();
  const std::string png = test::tempPath("screen.png");
  const test::SimResult r = test::runSim(dir + name + ".herd --trace - --screen " + png);

  const std::vector<std::string> expected = lines(test::readFile(dir + name + ".jsonl"));
  const std::vector<std::string> actual = lines(r.out);
  // With an empty reference the loop would compare nothing and expected.back() would be undefined.
  ASSERT_FALSE(expected.empty());
  // The common length goes first, so a diverging game is reported at its first differing line, not
  // as a count mismatch.
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << name << ": first difference in line " << i + 1;
  }
  ASSERT_EQ(actual.size(), expected.size());
  // The value keeps its JSON quotes, hence the quoted comparison below.
  const std::string how = field(expected.back(), "how");
  EXPECT_EQ(r.exitCode, how == "\"until\"" ? 3 : 0);

  // The screen, except the cells of the report's text, which the reference leaves blank.
  IndexedPicture want, got;
  std::string error;
  ASSERT_TRUE(readIndexedPng(dir + name + ".png", want, error)) << error;
  ASSERT_TRUE(readIndexedPng(png, got, error)) << error;
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 480);
  std::vector<std::size_t> textLength;
  {
    std::string text = field(expected.back(), "text");
    // Walks from one quoted string to the next: ["AB","CDE"] gives lengths 2 and 3.
    for (std::size_t q = text.find('"'); q != std::string::npos; q = text.find('"', q + 1)) {
      const std::size_t close = text.find('"', q + 1);
      textLength.push_back(close - q - 1);
      q = close;
    }
  }
  int differences = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t row = static_cast<std::size_t>(y / 16);
      // Cells are 8 x 16 pixels: lengths 2 and 3 skip x 0 to 15 in row 0 and x 0 to 23 in row 1.
      if (row < textLength.size() && static_cast<std::size_t>(x / 8) < textLength[row]) continue;
      const std::size_t i = static_cast<std::size_t>(y * 640 + x);
      // The counter moves only on a mismatch: all are counted, the first five printed.
      if (got.pixels[i] != want.pixels[i] && differences++ < 5) {
        ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << int(got.pixels[i])
                      << ", want " << int(want.pixels[i]);
      }
    }
  }
  EXPECT_EQ(differences, 0);
  std::remove(png.c_str());
}

INSTANTIATE_TEST_SUITE_P(ReferenceGames, Golden, ::testing::Values("walls", "storm", "won"));

}  // namespace
}  // namespace herd
