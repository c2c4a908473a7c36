// The run-time services: screen, images, text, number format, clock, random numbers, keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/changes.h"
#include "machine/clock_model.h"
#include "machine/decimal.h"
#include "machine/font.h"
#include "machine/keys.h"
#include "machine/number_format.h"
#include "machine/random.h"
#include "machine/screen.h"
#include "platform/memory/memory_platform.h"
#include "platform/run_end.h"
#include "test_support.h"

namespace herd {
namespace {

using test::countColor;

Image solid(int w, int h, std::uint8_t c) {
  return Image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), c)};
}

// The plotted point and the colour 3 give setGraphicsMode something to undo; a screen already
// black and set to 15 would prove nothing.
TEST(Screen, GraphicsModeClearsAndSelectsWhite) {
  Screen s;
  s.setColor(3);
  s.plotPoint({5, 5});
  s.setGraphicsMode();
  EXPECT_EQ(s.color(), 15);
  EXPECT_EQ(countColor(s, 0), 640 * 480);
}

TEST(Screen, LinesIncludeBothEnds) {
  struct Case {
    Point a, b;
    int pixels;
  };
  // The expected count is the larger coordinate difference plus one: 190 to 250 gives 61, the
  // diagonal from 0 to 5 gives 6, and a line from a point to itself still draws 1.
  for (const Case& c :
       {Case{{190, 100}, {250, 100}, 61}, Case{{190, 140}, {190, 100}, 41}, Case{{0, 0}, {5, 5}, 6},
        Case{{7, 7}, {7, 7}, 1}, Case{{0, 2}, {1, 2}, 2}}) {
    Screen s;
    s.setColor(7);
    s.drawLine(c.a, c.b);
    EXPECT_EQ(countColor(s, 7), c.pixels);
    EXPECT_EQ(s.pixel(c.a.x, c.a.y), 7);
    EXPECT_EQ(s.pixel(c.b.x, c.b.y), 7);
  }
}

TEST(Screen, FilledBoxCoversCornersInEitherOrder) {
  Screen s;
  // The corners come bottom right first. Columns 1 to 5 and rows 2 to 3 make 5 × 2 = 10 pixels,
  // and finding the same 10 inside the box shows that none fell outside. No colour is set, so this
  // also relies on a new Screen drawing in 15.
  s.drawFilledBox({5, 3}, {1, 2});
  EXPECT_EQ(countColor(s, 15), 10);
  EXPECT_EQ(countColor(s, 15, 1, 2, 5, 3), 10);
}

TEST(Screen, CaptureThenPutRestoresThePixels) {
  Screen s;
  s.setColor(9);
  s.plotPoint({0, 0});
  s.plotPoint({5, 5});
  // Both corners belong to the capture, so 0 to 5 is 6 pixels wide, not 5.
  const Image img = s.captureImage({0, 0}, {5, 5});
  ASSERT_EQ(img.width, 6);
  ASSERT_EQ(img.height, 6);
  EXPECT_EQ(img.at(0, 0), 9);
  EXPECT_EQ(img.at(5, 5), 9);
  EXPECT_EQ(img.at(1, 0), 0);
  s.putImage(img, 100, 200);
  EXPECT_EQ(s.pixel(100, 200), 9);
  EXPECT_EQ(s.pixel(105, 205), 9);
}

TEST(Screen, PutImageReplacesBlackPixelsToo) {
  Screen s;
  s.setColor(15);
  s.drawFilledBox({10, 10}, {20, 20});
  // The image covers columns 12 to 17, so columns 11 and 18 are the nearest neighbours that must
  // stay white.
  s.putImage(solid(6, 6, 0), 12, 12);
  EXPECT_EQ(countColor(s, 0, 12, 12, 17, 17), 36);
  EXPECT_EQ(s.pixel(11, 12), 15);
  EXPECT_EQ(s.pixel(18, 12), 15);
}

TEST(Screen, PutImageRoundsTheCornerToNearestHalfToEven) {
  struct Case {
    float at;
    int left;
  };
  // Exact halves go to the even neighbour: 97.5 and 98.5 both give 98, 0.5 gives 0 and 1.5 gives
  // 2. The case -0.5 also rounds to 0 and so is still on the screen, and 474.5 gives 474, the last
  // row where six pixels fit.
  for (const Case& c : {Case{97.5f, 98}, Case{98.5f, 98}, Case{97.4f, 97}, Case{97.6f, 98},
                        Case{0.5f, 0}, Case{-0.5f, 0}, Case{474.5f, 474}, Case{1.5f, 2}}) {
    Screen s;
    s.putImage(solid(6, 6, 4), c.at, c.at);
    const int top = c.left;
    EXPECT_EQ(s.pixel(c.left, top), 4) << c.at;
    // The same 36 on the whole screen and inside the expected square means that no pixel landed
    // elsewhere.
    EXPECT_EQ(countColor(s, 4), 36) << c.at;
    EXPECT_EQ(countColor(s, 4, c.left, top, c.left + 5, top + 5), 36) << c.at;
  }
}

TEST(Screen, PutImageOffTheScreenIsIllegalFunctionCall) {
  const float nan = std::nanf("");
  struct Case {
    float x, y;
  };
  // The rounded corner decides. A 6 × 6 image fits with its left at 0 to 634 and its top at 0 to
  // 474: -0.51 rounds to -1, and 634.51 rounds to 635, whose last column would be 640. NaN and
  // infinity have to be refused as well.
  for (const Case& c : {Case{-0.51f, 0}, Case{-1, 10}, Case{634.51f, 10}, Case{635, 10},
                        Case{10, 474.6f}, Case{10, -1}, Case{nan, 10}, Case{10, INFINITY}}) {
    Screen s;
    try {
      s.putImage(solid(6, 6, 4), c.x, c.y);
      ADD_FAILURE() << "no error at " << c.x << ", " << c.y;
    } catch (const ServiceError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
    // The position must be checked before the first pixel is written, so that a refused image
    // leaves no partial picture.
    EXPECT_EQ(countColor(s, 4), 0) << "nothing drawn";
  }
  Screen s;
  // This is the largest corner that fits: 634 + 5 = 639 and 474 + 5 = 479.
  EXPECT_NO_THROW(s.putImage(solid(6, 6, 4), 634, 474));
  EXPECT_EQ(s.pixel(639, 479), 4);
}

TEST(Screen, PointsOffTheScreenDrawNothingAndCapturesOffItFail) {
  // Just past each edge; past the right one a pixel would land on the next row.
  const struct {
    // Each row crosses one edge twice, with a single point and with a capture that has just one
    // column or row outside.
    Point point, captureFrom, captureTo;
  } cases[] = {
      {{640, 10}, {635, 0}, {640, 5}},
      {{-1, 10}, {-1, 0}, {4, 5}},
      {{10, 480}, {0, 475}, {5, 480}},
      {{10, -1}, {0, -1}, {5, 4}},
  };
  for (const auto& c : cases) {
    Screen s;
    s.setColor(4);
    // Plotting off the screen is silently ignored, whereas capturing off it throws.
    s.plotPoint(c.point);
    EXPECT_EQ(countColor(s, 4), 0) << c.point.x << ", " << c.point.y;
    try {
      s.captureImage(c.captureFrom, c.captureTo);
      ADD_FAILURE() << "no error capturing to " << c.captureTo.x << ", " << c.captureTo.y;
    } catch (const ServiceError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
  }
  Screen s;
  s.setColor(4);
  s.plotPoint({639, 479});
  EXPECT_EQ(s.pixel(639, 479), 4);
  EXPECT_EQ(s.captureImage({634, 474}, {639, 479}).at(5, 5), 4);
}

TEST(Screen, TextPrintsCellsOfTheFontAndRecordsLines) {
  Screen s;
  s.setColor(7);
  s.printText("DONE", true);
  // Passing false leaves the line open, so the number joins it: "ab" followed by " 12.3 " is
  // recorded as one line, "ab 12.3 ".
  s.printText("ab", false);
  s.printNumber(12.3f);
  // "D" in the first cell, drawn from the font in colour 7 on 0.
  const std::uint8_t* glyph = fontGlyph('D');
  // A glyph is 16 bytes, one for each row, with the highest bit as the leftmost pixel. Unlit bits
  // are checked too, since they must come out as colour 0.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(s.pixel(c, r), ((glyph[r] >> (7 - c)) & 1) ? 7 : 0) << r << "," << c;
  // The second line starts at the left edge, 16 pixels down.
  const std::uint8_t* a = fontGlyph('a');
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(s.pixel(c, 16 + r), ((a[r] >> (7 - c)) & 1) ? 7 : 0);
  EXPECT_EQ(s.printedLines(), (std::vector<std::string>{"DONE", "ab 12.3 "}));
}

TEST(Screen, TextWrapsAtEightyColumnsAndScrollsAtTheBottom) {
  Screen s;
  // A row holds 640 / 8 = 80 cells, so the 81st X wraps into the first cell of the second row.
  s.printText(std::string(81, 'X'), false);
  EXPECT_GT(countColor(s, 15, 0, 16, 7, 31), 0) << "81st character on the second line";
  // The cursor is on the second row after the X, and 29 line ends take it to the 31st. The screen
  // has 480 / 16 = 30 rows, so it scrolls once.
  for (int i = 0; i < 29; ++i) s.printText("", true);
  // 30 lines printed: the first one has scrolled off the top.
  EXPECT_EQ(countColor(s, 15, 8, 0, 639, 15), 0);
  // The lone 81st X has moved up into the top row's first cell, while the other 79 cells of the
  // full row above it are gone.
  EXPECT_GT(countColor(s, 15, 0, 0, 7, 15), 0);
}

TEST(Font, PrintableCharactersHaveGlyphsOthersAreBlank) {
  for (int c = 33; c < 127; ++c) {
    const std::uint8_t* g = fontGlyph(static_cast<unsigned char>(c));
    int lit = 0;
    for (int r = 0; r < 16; ++r) lit += __builtin_popcount(g[r]);
    EXPECT_GT(lit, 0) << "character " << c;
  }
  // Codes without a glyph must still give 16 readable rows, all zero, because callers read them
  // without checking for null.
  for (const unsigned char c : {0, 31, 32, 127, 200}) {
    const std::uint8_t* g = fontGlyph(c);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(g[r], 0) << int(c);
  }
  // Letters the report prints must be distinct from their look-alikes.
  const auto differ = [](char a, char b) {
    const std::uint8_t* ga = fontGlyph(static_cast<unsigned char>(a));
    const std::uint8_t* gb = fontGlyph(static_cast<unsigned char>(b));
    return !std::equal(ga, ga + 16, gb);
  };
  EXPECT_TRUE(differ('Z', 'z'));
  EXPECT_TRUE(differ('O', '0'));
  EXPECT_TRUE(differ('l', '1'));
  EXPECT_TRUE(differ('S', '5'));
}

TEST(NumberFormat, StandardFormat) {
  struct Case {
    float v;
    const char* text;
  };
  // The first character is a blank or a minus sign and the last is a blank; no zero stands before
  // the point, and negative zero shows no sign. At most seven digits appear, so 9999999 stays
  // plain but 12345678 becomes 1.234568E+07. Small values that fit stay plain too: .0001, but
  // 1E-05.
  for (const Case& c : {
           Case{12.3f, " 12.3 "},
           Case{45, " 45 "},
           Case{0.5f, " .5 "},
           Case{0, " 0 "},
           Case{-0.0f, " 0 "},
           Case{0.05f, " .05 "},
           Case{1234567, " 1234567 "},
           Case{-12.3f, "-12.3 "},
           Case{-0.5f, "-.5 "},
           Case{62.8f, " 62.8 "},
           Case{100, " 100 "},
           Case{0.1f, " .1 "},
           Case{1.0f / 3, " .3333333 "},
           Case{123.4567f, " 123.4567 "},
           Case{9999999.0f, " 9999999 "},
           Case{12345678.0f, " 1.234568E+07 "},
           Case{0.0001f, " .0001 "},
           Case{0.00001f, " 1E-05 "},
           Case{-86399.9f, "-86399.9 "},
       }) {
    EXPECT_EQ(formatNumber(c.v), c.text) << c.v;
  }
}

// The digits and exponent printf gives a float's exact value at seven significant digits, the
// reference the format's own rounding must match.
std::string printfDigits(float magnitude) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(magnitude));
  // The text looks like "1.234568e+07": the first digit is at 0, six more start at 2, and the
  // signed exponent starts at 9. Here that yields "1234568e7".
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 6);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits + "e" + std::to_string(std::atoi(buf + 9));
}

// The digits and exponent formatNumber shows, read back from its text.
std::string shownDigits(const std::string& text) {
  // Drops the sign position in front and the blank at the end. The value must not be zero, because
  // the search for the first nonzero digit below needs one to find.
  std::string body = text.substr(1, text.size() - 2);
  int exponent = 0;
  const std::size_t e = body.find('E');
  if (e != std::string::npos) {
    exponent = std::stoi(body.substr(e + 1));
    body.resize(e);
  }
  const std::size_t point = body.find('.');
  std::string digits = body;
  int whole = static_cast<int>(body.size());
  if (point != std::string::npos) {
    digits.erase(point, 1);
    whole = static_cast<int>(point);
  }
  const std::size_t first = digits.find_first_not_of('0');
  // Moves the exponent to the first nonzero digit, to match printf's form. For " .05 " the digits
  // are "05", whole is 0 and first is 1, so the exponent is 0 - 1 - 1 = -2 and the result "5e-2".
  exponent += whole - 1 - static_cast<int>(first);
  digits.erase(0, first);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits + "e" + std::to_string(exponent);
}

// Every magnitude a float has, sampled across its whole range, and the values where rounding
// to seven digits is a tie or carries into a new digit, give printf's digits.
TEST(NumberFormat, RoundsAsPrintfDoes) {
  std::vector<float> values;
  // Walks the bit patterns of the positive floats, from the smallest subnormal up to just below
  // infinity. One exponent spans 2^23 patterns, so a step of 16381 samples each about 512 times.
  // Zero is left out, as shownDigits cannot take it.
  for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 16381) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  // Crosses from seven digits to eight at 10000000. Floats this size, below 2^24, hold whole
  // numbers exactly, so the loop's step of one loses nothing.
  for (float v = 9999990; v <= 10000010; ++v) values.push_back(v);
  // 12345685 and 12345675 lie exactly halfway at seven digits, and both go to the even
  // 1.234568E+07.
  for (const float v :
       {16777215.0f, 12345685.0f, 12345675.0f, 1234567.5f, 1234568.5f, 9999999.5f, 0.99999995f,
        0.5f, 1e-45f, 3.4028235e38f, 99999.995f, 86399.95f, 0.000099999999f})
    values.push_back(v);
  for (const float v : values) {
    const std::string text = formatNumber(v);
    // ASSERT stops at the first mismatch, which keeps one rounding error from printing thousands
    // of failures.
    ASSERT_EQ(shownDigits(text), printfDigits(v)) << text << " for " << v;
    ASSERT_EQ(formatNumber(-v), "-" + text.substr(1));
  }
}

// Compares position by position, so the order of joinChanges' results is part of what the cases
// below fix.
bool sameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
        a[i].height != b[i].height)
      return false;
  }
  return true;
}

TEST(Decimal, WritesWholeNumbersAsPrintfDoes) {
  // printf itself is the reference: widths, signs, zeros and the extremes of 64 bits.
  const std::int64_t values[] = {0,          1,     -1,        7,         9,
                                 10,         -10,   999999,    1000000,   123456789,
                                 -123456789, 86399, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (const std::int64_t v : values) {
    for (const int width : {0, 1, 2, 4, 6, 9, 25}) {
      char expected[64];
      // The width includes the minus sign, so -10 in width 4 is "-010"; a longer number is never
      // cut.
      std::snprintf(expected, sizeof expected, "%0*lld", width, static_cast<long long>(v));
      EXPECT_EQ(decimal(v, width), expected) << v << " in width " << width;
      // Hexadecimal is compared only from zero up, since printf's %llx would show a negative value
      // as its unsigned bit pattern.
      if (v >= 0) {
        std::snprintf(expected, sizeof expected, "%0*llx", width, static_cast<long long>(v));
        EXPECT_EQ(decimal(v, width, 16), expected) << v << " in hex, width " << width;
      }
    }
  }
}

TEST(JoinChanges, JoinsWhatOverlapsWithoutGrowingAndClipsToTheScreen) {
  // In these cases rectangles join when their union covers no more than their areas added
  // together. Two 6 × 6 squares one pixel apart diagonally give 49 against 72 and join; touching
  // only at corners they would give 144 and stay separate. Parts off the screen are cut away, and
  // a rectangle left with no area disappears.
  const struct {
    const char* what;
    std::vector<Rect> in, out;
  } cases[] = {
      {"a moved image", {{100, 50, 6, 6}, {101, 50, 6, 6}}, {{100, 50, 7, 6}}},
      {"touching the left of an earlier one",
       {{106, 50, 6, 6}, {100, 50, 6, 6}},
       {{100, 50, 12, 6}}},
      {"a diagonal move", {{100, 50, 6, 6}, {101, 51, 6, 6}}, {{100, 50, 7, 7}}},
      {"far apart", {{10, 10, 6, 6}, {300, 200, 6, 6}}, {{10, 10, 6, 6}, {300, 200, 6, 6}}},
      {"text cells", {{0, 0, 8, 16}, {8, 0, 8, 16}, {16, 0, 8, 16}}, {{0, 0, 24, 16}}},
      {"corners touching, union larger",
       {{0, 0, 6, 6}, {6, 6, 6, 6}},
       {{0, 0, 6, 6}, {6, 6, 6, 6}}},
      {"off the screen", {{630, 470, 20, 20}, {-5, -5, 3, 3}}, {{630, 470, 10, 10}}},
      {"empty", {{10, 10, 0, 5}}, {}},
      {"a clear among other changes",
       {{1, 1, 1, 1}, {0, 0, Screen::kWidth, Screen::kHeight}, {5, 5, 2, 2}},
       {{0, 0, Screen::kWidth, Screen::kHeight}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(sameRects(joinChanges(c.in), c.out)) << c.what;
}

TEST(ClockModel, ReadsHundredthsOfTheTickCounter) {
  struct Case {
    double seconds;
    float reading;
  };
  // A tick lasts 65536 / 1193180 s, about 0.0549 s, so 0.054 still reads 0 and 0.055 reads 0.05.
  // At 16568 s, 301644.99 ticks have passed; the last whole one began at 16567.945, which is read
  // as 16567.95.
  for (const Case& c :
       {Case{0, 0.0f}, Case{16568, 16567.95f}, Case{43200, 43200.0f}, Case{0.054, 0.0f},
        Case{0.055, 0.05f}, Case{86400, 86400.0f}, Case{90000, 89999.98f}}) {
    // Adding 0.5 rounds to the nearest microsecond; without it a product such as 0.055 * 1e6 could
    // be cut to one less.
    EXPECT_EQ(clockReading(static_cast<std::int64_t>(c.seconds * 1e6 + 0.5)), c.reading)
        << c.seconds;
  }
}

TEST(ClockModel, StepsBy5Or6HundredthsAbout18Times2ASecond) {
  float last = clockReading(0);
  int steps = 0;
  // Sampling every 500 microseconds is far finer than a tick of about 54925, so no change of
  // reading can be skipped.
  for (std::int64_t us = 0; us <= 100 * test::kSecond; us += 500) {
    const float r = clockReading(us);
    if (r != last) {
      // The difference of two floats is seldom an exact hundredth, hence the rounding before the
      // comparison.
      const float step = std::round((r - last) * 100);
      EXPECT_TRUE(step == 5 || step == 6) << "at " << us << ": " << step;
      ++steps;
      last = r;
    }
  }
  // 100 s hold 1820.65 ticks, of which 1820 are complete.
  EXPECT_EQ(steps, 1820);  // 100 s at 1193180 / 65536 Hz
}

TEST(ClockModel, KeepsCountingPastMidnight) {
  EXPECT_GT(clockReading(86401 * test::kSecond), clockReading(86399 * test::kSecond));
  // The margin is slightly more than one tick, the furthest a reading should lag.
  EXPECT_NEAR(clockReading(86460 * test::kSecond), 86460, 0.06);
}

TEST(ClockModel, NextReadingChangeIsTheFirstMicrosecondOfTheNextReading) {
  // The first tick ends at 54925.49 microseconds, so 54925 is the last whole microsecond before a
  // change and the answer must be just one later.
  const std::int64_t moments[] = {0, 54925, 43200 * test::kSecond + 1,
                                  86399 * test::kSecond + 999999, 90000 * test::kSecond};
  for (const std::int64_t at : moments) {
    const std::int64_t change = nextReadingChange(at);
    EXPECT_GT(change, at);
    EXPECT_LT(change - at, 60000);
    EXPECT_NE(clockReading(change), clockReading(at)) << at;
    // Together with the line above this pins the exact moment: the reading is new at change and
    // still old one microsecond before.
    EXPECT_EQ(clockReading(change - 1), clockReading(at)) << at;
  }
}

TEST(Random, SeedsFromTheSinglesBitPattern) {
  Random a, b;
  a.seed(16567.95f);
  b.seed(16567.95f);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.fraction(), b.fraction());
  Random c;
  c.seed(0.0f);
  // SplitMix64 from state 0: the first output is 0xE220A8397B1DCDAF.
  EXPECT_EQ(c.fraction(), static_cast<float>(0xE220A8397B1DCDAFULL >> 40) / 16777216.0f);
  Random d;
  d.seed(-0.0f);  // a different bit pattern, so a different sequence
  Random e;
  e.seed(0.0f);
  EXPECT_NE(d.fraction(), e.fraction());
}

TEST(Random, FractionsAreMultiplesOf2ToTheMinus24InUnitRange) {
  Random r;
  r.seed(43200);
  for (int i = 0; i < 100000; ++i) {
    const float f = r.fraction();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    // Multiplying by 2^24 is exact for a float in this range, so a remainder here would mean a
    // finer step than promised.
    const float k = f * 16777216.0f;
    ASSERT_EQ(k, std::floor(k));
  }
}

TEST(Keys, NamesAndTexts) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The text is a std::string because a scan key starts with a zero byte, at which a C string
  // would end. Each pair is checked in both directions.
  for (const Case& c : {Case{"L", "L"},
                        Case{"l", "l"},
                        Case{"~", "~"},
                        Case{"#", "#"},
                        Case{"Esc", "\x1b"},
                        Case{"Space", " "},
                        Case{"Enter", "\r"},
                        Case{"Tab", "\t"},
                        Case{"Backspace", "\b"},
                        Case{"Up", scanKey(72)},
                        Case{"Down", scanKey(80)},
                        Case{"Left", scanKey(75)},
                        Case{"Right", scanKey(77)},
                        Case{"Home", scanKey(71)},
                        Case{"End", scanKey(79)},
                        Case{"PgUp", scanKey(73)},
                        Case{"PgDn", scanKey(81)},
                        Case{"Ins", scanKey(82)},
                        Case{"Del", scanKey(83)},
                        Case{"F1", scanKey(59)},
                        Case{"F10", scanKey(68)},
                        Case{"F11", scanKey(133)},
                        Case{"F12", scanKey(134)}}) {
    ASSERT_TRUE(keyFromName(c.name).has_value()) << c.name;
    EXPECT_EQ(*keyFromName(c.name), c.text) << c.name;
    EXPECT_EQ(keyName(c.text), c.name);
  }
  // Names match exactly, including their case, and the space bar is known as "Space", not as the
  // character it types.
  for (const char* bad : {"", "esc", "F13", "F0", "LL", "space", " "}) {
    EXPECT_FALSE(keyFromName(bad).has_value()) << bad;
  }
  // Keys with no name are written as their codes.
  EXPECT_EQ(keyName(scanKey(1)), "#0#1");
  EXPECT_EQ(keyName(std::string(1, '\x01')), "#1");
  // Two characters together are no key, so each byte is written as its decimal code, 97 and 98.
  EXPECT_EQ(keyName("ab"), "#97#98");
  EXPECT_EQ(scanKey(72).size(), 2u);
  EXPECT_EQ(scanKey(72)[0], '\0');
}

TEST(Keys, ScanCodesOnlyForKeysThatTypeNothing) {
  EXPECT_EQ(scanCodeOf("Up"), 72);
  EXPECT_EQ(scanCodeOf("F12"), 134);
  for (const char* name : {"Esc", "Space", "Enter", "Tab", "Backspace", "L", "", "up"})
    EXPECT_FALSE(scanCodeOf(name).has_value()) << name;
  // Every scan-code key reads back to its own name, so no two share a code.
  for (const char* name :
       {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1",
        "F2", "F3",   "F4",   "F5",    "F6",   "F7",  "F8",   "F9",   "F10", "F11", "F12"}) {
    ASSERT_TRUE(scanCodeOf(name).has_value()) << name;
    EXPECT_EQ(keyName(scanKey(*scanCodeOf(name))), name);
  }
}

TEST(Keys, UpperCaseChangesOnlyLetters) {
  // The brace comes right after z in ASCII, so it catches a range check that reaches one too far.
  EXPECT_EQ(upperCase("abz~{"), "ABZ~{");
  EXPECT_EQ(upperCase(scanKey(72)), scanKey(72));
  EXPECT_EQ(upperCase("i"), "I");
}

TEST(MemoryPlatform, TimePassesOnlyAtPollsAndKeysJoinInTimeOrder) {
  MemoryPlatform::Settings s = test::settingsAt(100);
  s.pollMicros = 250000;
  s.untilMicros = 2 * test::kSecond;
  // The script is out of order on purpose, and "b" and "c" share a time, so sorting the keys must
  // keep the order of equals.
  s.keys = {{500000, "b"}, {250000, "a"}, {500000, "c"}, {0, "first"}};
  MemoryPlatform p(s);
  EXPECT_EQ(p.clockSeconds(), clockReading(100 * test::kSecond));
  // A poll first moves the clock on and then hands over at most one key. After this one "a" is due
  // as well, but it waits for the next poll.
  EXPECT_EQ(p.pollKey(), "first");  // elapsed 0.25: due keys come oldest first
  EXPECT_EQ(p.pollKey(), "a");      // 0.5
  EXPECT_EQ(p.pollKey(), "b");      // 0.75, same time as "c": script order
  EXPECT_EQ(p.pollKey(), "c");
  EXPECT_EQ(p.pollKey(), "");
  EXPECT_EQ(p.elapsedMicros(), 1250000);
  // The clock shows the start plus the elapsed time: 100 s + 1.25 s.
  EXPECT_EQ(p.clockSeconds(), clockReading(101250000));
  EXPECT_EQ(p.pollKey(), "");  // 1.5
  EXPECT_EQ(p.pollKey(), "");  // 1.75
  EXPECT_EQ(p.pollKey(), "");  // 2.0, not past the limit
  try {
    p.pollKey();
    ADD_FAILURE() << "the poll past the limit must end the run";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.how, EndHow::Until);
  }
  // The ninth poll would reach 2.25 s, beyond the limit of 2 s; it threw and is not counted.
  EXPECT_EQ(p.polls(), 8);
}

}  // namespace
}  // namespace herd
