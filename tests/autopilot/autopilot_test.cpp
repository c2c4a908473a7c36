// Whole games won by the autopilot, and the scripts it writes: replayed through herd-sim, each
// script must win the same game again, event for event.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/constants.h"
#include "tests/autopilot/autopilot.h"
#include "tests/sim_runner.h"
#include "tools/herd_sim/trace.h"

namespace herd {
namespace {

using test::field;
using test::lines;

// Each start time runs the same test body. The autopilot plays with a TraceWriter watching, so one
// game yields both a trace and a script. The script goes through a temporary file to herd-sim,
// whose own trace is then held against the first.
constexpr std::int64_t kSecond = 1000000;

struct Game {
  const char* name;
  std::int64_t startSeconds;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter in
// place of the struct's raw bytes.
void PrintTo(const Game& g, std::ostream* out) {
  *out << g.name << " (start " << g.startSeconds << ")";
}

class AutopilotGame : public ::testing::TestWithParam<Game> {};

TEST_P(AutopilotGame, PensAllFiveAndItsScriptWinsTheSameGameInHerdSim) {
  Autopilot pilot({GetParam().startSeconds * kSecond, 1000, 600 * kSecond});
  std::ostringstream trace;
  TraceWriter record(trace, pilot);
  const Outcome outcome = pilot.play(&record);
  record.ended(outcome, pilot.screen().printedLines());

  // An assertion, because the report read below has its three lines only for a finished game.
  ASSERT_EQ(outcome.how, EndHow::Penned) << "after " << pilot.ticks() << " ticks";
  for (const Sheep& s : pilot.state().sheep) {
    EXPECT_TRUE(PEN_LEFT < s.x && s.x < PEN_RIGHT && PEN_TOP < s.y && s.y < PEN_BOTTOM)
        << s.x << "," << s.y;
  }
  // The report tells the time the game took, also across midnight.
  const std::vector<std::string> report = pilot.screen().printedLines();
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0], "DONE");
  // stod stops at the first character that is no part of a number, so the words after the time do
  // no harm.
  const double took = std::stod(report[1].substr(std::string("You took ").size()));
  EXPECT_NEAR(took, pilot.elapsedMicros() / double(kSecond), 0.2) << report[1];

  const std::string path = test::tempPath("game.herd");
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // herd-sim opens it.
  std::ofstream(path, std::ios::binary) << pilot.script();
  const test::SimResult replay = test::runSim(path + " --trace -");
  std::remove(path.c_str());
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  const std::vector<std::string> want = lines(trace.str());
  const std::vector<std::string> got = lines(replay.out);
  ASSERT_FALSE(got.empty()) << replay.err;
  EXPECT_EQ(field(got.back(), "how"), "\"penned\"");
  EXPECT_EQ(field(got.back(), "ticks"), std::to_string(pilot.ticks()));
  // Comparing the common part first names the first differing line; the size check afterwards
  // catches a trace that merely stops early.
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    ASSERT_EQ(got[i], want[i]) << "first difference in line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size());
}

// 86390 is ten seconds before midnight at 86400, so that game runs into the next day.
INSTANTIATE_TEST_SUITE_P(StartTimes, AutopilotGame,
                         ::testing::Values(Game{"Morning", 40000}, Game{"Afternoon", 55555},
                                           Game{"SmallHours", 3333}, Game{"AcrossMidnight", 86390}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace herd
