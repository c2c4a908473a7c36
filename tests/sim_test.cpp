// herd-sim from the outside: whole scripted games, their records and exit codes, and the
// faults of a bad script or argument.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/constants.h"
#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "sim_runner.h"
#include "test_support.h"
#include "tools/herd_sim/trace.h"
#include "tools/png/png_file.h"

namespace herd {
namespace {

using test::field;
using test::lines;
using test::runScript;
using test::SimResult;

// A run that printed nothing gives an empty string, on which field also returns an empty string.
// The checks then fail with a message, where back() on an empty vector would be undefined.
std::string lastLine(const SimResult& r) {
  const std::vector<std::string> l = lines(r.out);
  return l.empty() ? "" : l.back();
}

// The kind is compared with its quotes, because field returns the raw JSON text.
std::vector<std::string> events(const SimResult& r, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& l : lines(r.out))
    if (field(l, "event") == "\"" + kind + "\"") out.push_back(l);
  return out;
}

TEST(SimGame, TildeAtOnceReportsASmallTimeAndZEnds) {
  // The keys are case-sensitive: only the small z leaves the report. With no poll directive a poll
  // takes 0.001 seconds, so the key due at 0.5 is read at poll 500.
  const SimResult r = runScript("start 50000\nat 0 ~\nat 0 Z\nat 0 Esc\nat 0.5 z\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string end = lastLine(r);
  EXPECT_EQ(field(end, "how"), "\"tilde\"");
  EXPECT_EQ(field(end, "text"), "[\"DONE\",\"You took  0  seconds.\",\"Press Z to continue.\"]");
  EXPECT_EQ(field(end, "poll"), "500") << "Z and Esc are read and dropped; z at 0.5 s ends";
  EXPECT_EQ(field(end, "ticks"), "0");
  // The key event of "~" only; keys of the report's wait are not recorded.
  const std::vector<std::string> keys = events(r, "key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(field(keys[0], "key"), "\"~\"");
  EXPECT_EQ(field(keys[0], "poll"), "1");
}

TEST(SimGame, TildeAfterHalfASecond) {
  const SimResult r = runScript("start 1000\nat 0.6 ~\nat 0.6 z\n");
  EXPECT_EQ(r.exitCode, 0);
  // A time below one second is shown without a zero before the point.
  EXPECT_EQ(field(lastLine(r), "text"),
            "[\"DONE\",\"You took  .6  seconds.\",\"Press Z to continue.\"]");
}

TEST(SimGame, EscEndsWithoutAReport) {
  const SimResult r = runScript("at 1 L\nat 1 L\nat 2 Esc\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::string end = lastLine(r);
  EXPECT_EQ(field(end, "how"), "\"esc\"");
  EXPECT_EQ(field(end, "text"), "[]");
  EXPECT_EQ(field(end, "poll"), "2000");
  const std::vector<std::string> ticks = events(r, "tick");
  ASSERT_FALSE(ticks.empty());
  // The end record's count must agree with the tick records written. Two seconds at 18.2 a second
  // is 36.4, hence 36 give or take one below.
  EXPECT_EQ(field(end, "ticks"), std::to_string(ticks.size()));
  // About 18.2 ticks a second.
  EXPECT_NEAR(static_cast<double>(ticks.size()), 36, 1);
  // The two L keys made the dog move right, one pixel a tick.
  EXPECT_EQ(field(ticks.back(), "vx"), "1");
}

TEST(SimGame, AScriptThatNeverEndsStopsAtUntil) {
  // K does not end the game, so the run goes on to the limit: 5 seconds at 0.01 a poll is 500
  // polls. Exit code 3 sets this end apart from a finished game, 0, and a bad script or argument,
  // 2.
  const SimResult r = runScript("poll 0.01\nuntil 5\nat 1 K\n");
  EXPECT_EQ(r.exitCode, 3);
  const std::string end = lastLine(r);
  EXPECT_EQ(field(end, "how"), "\"until\"");
  EXPECT_EQ(field(end, "poll"), "500");
  EXPECT_EQ(field(end, "message"), "\"\"");
}

TEST(SimGame, UntilDuringTheReportsWaitKeepsTheReport) {
  // The report appears at 1 second and no z follows, so the limit is reached while it waits. The
  // record then names the limit as the end but still carries the report's text.
  const SimResult r = runScript("until 2\nat 1 ~\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(field(lastLine(r), "how"), "\"until\"");
  EXPECT_NE(field(lastLine(r), "text"), "[]");
}

TEST(SimGame, TicksGoOnAcrossMidnightAndTheReportShowsTheTrueTime) {
  // The game starts 5 seconds before midnight and the report comes 4.95 seconds after it.
  // Subtracting the times of day without allowing for midnight would give about -86390 seconds.
  const SimResult r = runScript("start 86395\npoll 0.01\nat 9.95 ~\nat 10 z\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> ticks = events(r, "tick");
  EXPECT_NEAR(static_cast<double>(ticks.size()), 10 * 18.2, 2);
  // Tick times rise steadily through midnight.
  double last = 0;
  for (const std::string& t : ticks) {
    const double time = std::stod(field(t, "lastTickTime"));
    EXPECT_GT(time, last);
    last = time;
  }
  // Tick times keep counting past 86400 and do not return to 0: the tilde comes at 86395 + 9.95 =
  // 86404.95, and the last tick lies just before that.
  EXPECT_GT(last, 86404);
  EXPECT_EQ(field(lastLine(r), "text"),
            "[\"DONE\",\"You took  9.9  seconds.\",\"Press Z to continue.\"]");
}

TEST(SimGame, KeyEventsFollowTheirPassesTick) {
  // Poll pace of one clock step: every pass runs a tick, so each key event follows a tick
  // event of the same pass and the same poll.
  const SimResult r = runScript("poll 0.06\nat 1 j\nat 1 Up\nat 1 F10\nat 2 Esc\n");
  const std::vector<std::string> l = lines(r.out);
  int keys = 0;
  // Starts at 1 because the record before is looked at.
  for (std::size_t i = 1; i < l.size(); ++i) {
    if (field(l[i], "event") != "\"key\"") continue;
    ++keys;
    EXPECT_EQ(field(l[i - 1], "event"), "\"tick\"");
    EXPECT_EQ(field(l[i - 1], "poll"), field(l[i], "poll"));
    EXPECT_EQ(field(l[i - 1], "n"), field(l[i], "n"));
  }
  // Without this count the loop would also pass on a trace with no key records. The Esc that ends
  // the game is recorded as well.
  EXPECT_EQ(keys, 4);
  EXPECT_NE(r.out.find("\"key\":\"Up\""), std::string::npos);
  EXPECT_NE(r.out.find("\"key\":\"F10\""), std::string::npos);
}

TEST(SimGame, ScreenIsThePictureTheGameDrew) {
  // The dog runs a while and the report is shown, so the picture holds every colour the game
  // uses; the same script played here gives the screen to compare with.
  const std::string script = "start 30000\npoll 0.01\nat 0.5 L\nat 0.5 K\nat 3 ~\nat 3.5 z\n";
  const std::string png = test::tempPath("field.png");
  const SimResult r = runScript(script, "--screen " + png);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The second game is played inside the test from the same script text, so the executable and the
  // test must reach the same picture by separate runs.
  MemoryPlatform platform(parseScript(script));
  GameState state;
  ASSERT_EQ(playGame(state, platform).how, EndHow::Tilde);
  const Screen& drawn = platform.screen();

  IndexedPicture picture;
  std::string error;
  ASSERT_TRUE(readIndexedPng(png, picture, error)) << error;
  // The sizes are asserted before the loop, which indexes the pixels by the screen's own width and
  // height.
  ASSERT_EQ(picture.width, Screen::kWidth);
  ASSERT_EQ(picture.height, Screen::kHeight);
  ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(Screen::kWidth * Screen::kHeight));
  int differences = 0;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      const int got = picture.pixels[static_cast<std::size_t>(y * Screen::kWidth + x)];
      // The counter goes up at each differing pixel, because it is only reached when the two
      // differ, but just the first five are reported one by one.
      if (got != drawn.pixel(x, y) && differences++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << got << ", the game drew "
                      << int(drawn.pixel(x, y));
      }
    }
  }
  EXPECT_EQ(differences, 0);
  // Two empty screens would also be equal; this shows that the picture compared has something in
  // it.
  for (const int color : {COLOR_BLACK, COLOR_GREY, COLOR_YELLOW, COLOR_WHITE}) {
    EXPECT_GT(test::countColor(drawn, color), 0) << "colour " << color;
  }
  std::remove(png.c_str());
}

TEST(SimGame, SameScriptSameRecord) {
  const std::string script = "start 12345.678\npoll 0.0003\nat 0.1 L\nat 0.2 K\nat 3 Esc\n";
  EXPECT_EQ(runScript(script).out, runScript(script).out);
  // The first line, "start 12345.678" with its line break, is 16 characters long, so substr(16)
  // drops it and leaves the other directives the same.
  EXPECT_NE(runScript(script).out, runScript("start 12345.7\n" + script.substr(16)).out)
      << "another start time seeds another game";
}

TEST(SimScript, ParsingRules) {
  // Each of these is good and ends the same way: Esc read at the given poll.
  struct Case {
    const char* script;
    const char* poll;
  };
  // A # opens a comment only as the first character after any spaces; after a time it is a key,
  // which takes poll 250 and leaves Esc for 251. Of repeated directives the last one counts: with
  // a poll of 1 second kept, Esc could not be read at poll 250.
  for (const Case& c : {
           Case{"at 0.25 Esc\n", "250"},
           Case{"\n   \n# comment\n  # indented comment\nat 0.25 Esc\n", "250"},
           Case{"at 0.25 Esc\r\n", "250"},
           Case{"at 0.250000 Esc\n", "250"},
           Case{"start 1\nstart 43200\nat 0.25 Esc\n", "250"},
           Case{"at 0.25 #\nat 0.25 Esc\n", "251"},
           Case{"at 0.25 Esc\nat 0.1 L\n", "250"},
           Case{"until 1\nuntil 3600\nat 0.25 Esc\n", "250"},
           Case{"poll 1\npoll 0.001\nat 0.25 Esc\n", "250"},
       }) {
    const SimResult r = runScript(c.script);
    EXPECT_EQ(r.exitCode, 0) << c.script << r.err;
    EXPECT_EQ(field(lastLine(r), "how"), "\"esc\"") << c.script;
    EXPECT_EQ(field(lastLine(r), "poll"), c.poll) << c.script;
  }
}

TEST(SimScript, BadScriptsRunNothingAndNameTheLineAndFault) {
  struct Case {
    const char* script;
    const char* message;
  };
  // Some cases sit just past a limit: seven decimals where six are allowed, a start of exactly
  // 86400, a poll of 0, and an until one millionth above 864000. Numbers are plain digits, so
  // signs, exponents and a missing digit on either side of the point are refused.
  for (const Case& c : {
           Case{"jump 1\n", "line 1: unknown directive 'jump'"},
           Case{"\nat 1 Foo\n", "line 2: unknown key 'Foo'"},
           Case{"at 1 esc\n", "unknown key 'esc'"},
           Case{"at 1\n", "line 1: 'at' is missing a value"},
           Case{"at 1 L L\n", "line 1: extra words"},
           Case{"start 1 # noon\n", "line 1: extra words"},
           Case{"start -1\n", "'-1' is not a number"},
           Case{"start 1e3\n", "'1e3' is not a number"},
           Case{"start 1.\n", "'1.' is not a number"},
           Case{"start .5\n", "'.5' is not a number"},
           Case{"poll 0.0000001\n", "is not a number"},
           Case{"at 1.812011111111111111111 L\n", "is not a number"},
           Case{"start 86400\n", "start must be below 86400"},
           Case{"poll 0\n", "poll must be above 0"},
           Case{"until 864000.000001\n", "until must be at most 864000"},
           Case{"at +1 L\n", "is not a number"},
       }) {
    const std::string png = test::tempPath("bad.png");
    // The path is the same for all cases, so a picture left from before must go first, or the
    // check for an unwritten file would read that one.
    std::remove(png.c_str());
    const SimResult r = runScript(c.script, "--screen " + png);
    EXPECT_EQ(r.exitCode, 2) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << " gave: " << r.err;
    // The trace goes to standard output, so empty output shows that not even the start record was
    // written: the whole script is checked before the game begins.
    EXPECT_EQ(r.out, "") << c.script;
    EXPECT_EQ(test::readFile(png), "") << "no file written for " << c.script;
  }
}

TEST(SimScript, LimitsThatAreStillGood) {
  // The nearest good values to the faults above: until may equal its limit, while start must stay
  // below its own. Esc at 0 ends these runs at once, so a tiny poll or a huge limit costs no time.
  for (const char* script : {"start 86399.999999\nat 0 Esc\n", "until 864000\nat 0 Esc\n",
                             "poll 0.000001\nat 0 Esc\n", "start 0\nat 0 Esc\n"}) {
    EXPECT_EQ(runScript(script).exitCode, 0) << script;
  }
}

TEST(SimArguments, Faults) {
  const std::string script = test::tempPath("ok.herd");
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // herd-sim opens it.
  std::ofstream(script) << "at 0 Esc\n";
  struct Case {
    std::string args;
    const char* message;
  };
  for (const Case& c : {
           Case{"", "no SCRIPT"},
           Case{"/nonexistent/x.herd", "cannot open script"},
           Case{script + " --frobnicate", "unknown option '--frobnicate'"},
           Case{script + " --trace", "--trace needs a FILE"},
           Case{script + " --screen", "--screen needs a FILE"},
           Case{script + " " + script, "more than one SCRIPT"},
           Case{script + " --trace /nonexistent/dir/t.jsonl", "cannot write trace"},
       }) {
    // runSim is called directly because runScript would add its own script and --trace arguments.
    const SimResult r = test::runSim(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " gave: " << r.err;
  }
}

TEST(SimArguments, TraceToAFile) {
  const std::string script = test::tempPath("ok.herd");
  const std::string trace = test::tempPath("trace.jsonl");
  std::ofstream(script) << "at 0.1 Esc\n";
  const SimResult r = test::runSim(script + " --trace " + trace);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> l = lines(test::readFile(trace));
  // At least two lines are needed for the first and the last to be separate records.
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(field(l.front(), "event"), "\"start\"");
  EXPECT_EQ(field(l.back(), "event"), "\"end\"");
}

}  // namespace
}  // namespace herd

namespace herd {
namespace {

// to_chars writes no terminating zero, so the string is built up to the end pointer it returns.
// Without a precision it gives the shortest text that reads back as the same float, and 32
// characters are ample for that.
std::string viaToChars(float v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string viaPrintf(float v) {
  std::string out;
  appendShortestByPrintf(out, v);
  return out;
}

// The web build writes trace numbers without to_chars; its text must be the same.
TEST(TraceNumbers, PrintfFormMatchesToChars) {
  // The list holds the borders of the format: both zeros, the smallest subnormal 1e-45, the
  // smallest normal 1.17549435e-38 and the largest float. 8388608.5 has no float of its own, as
  // floats are 1 apart there, and becomes 8388608.
  for (const float v :
       {0.0f,          -0.0f,           1.0f,       -1.0f,       0.5f,         0.03f,
        7.640422f,     43200.0f,        33333.29f,  86400.5f,    1e10f,        1.5e-5f,
        1e-4f,         123456.0f,       1234567.0f, 12345678.0f, 123456790.0f, 1e-45f,
        3.4028235e38f, 1.17549435e-38f, 0.1f,       2.0f,        16777216.0f,  8388608.5f,
        0.30450147f,   -0.119567394f})
    EXPECT_EQ(viaPrintf(v), viaToChars(v)) << viaToChars(v);
  // Every power of two, where the neighbours lie at unequal distances, and a spread of others.
  for (int e = -149; e <= 127; ++e) {
    const float v = std::ldexp(1.0f, e);
    ASSERT_EQ(viaPrintf(v), viaToChars(v)) << e;
  }
  std::uint32_t bits = 12345;
  for (int i = 0; i < 200000; ++i) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated. The
    // product is meant to wrap at 32 bits, which unsigned arithmetic defines.
    bits = bits * 1664525u + 1013904223u;
    float v;
    // Copying the bytes reads the bits as a float without breaking the aliasing rules. Random bits
    // spread the values over signs and exponents, where random numbers from a range would crowd
    // near its top.
    std::memcpy(&v, &bits, sizeof v);
    // Bits with the highest exponent are infinities or NaN, about one pattern in 256, and are left
    // out of the comparison.
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(viaPrintf(v), viaToChars(v)) << bits;
  }
}

}  // namespace
}  // namespace herd
