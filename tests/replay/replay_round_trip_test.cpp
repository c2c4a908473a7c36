// Games recorded while they are played and played again from their replays: the replay must give
// the same game, event for event, and the same screen, in process and through herd-sim.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/autopilot/autopilot.h"
#include "tests/replay/recorded_game.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

using test::playAndRecord;
using test::PlayedGame;

struct Game {
  const char* name;
  std::string script;
};

void PrintTo(const Game& g, std::ostream* out) {
  *out << g.name;
}

std::string golden(const std::string& name) {
  return test::readFile(std::string(HERD_TEST_DATA) + "/golden/" + name + ".herd");
}

// The first line in which two traces differ, for a readable failure.
std::string firstDifference(const std::string& want, const std::string& got) {
  const auto a = test::lines(want), b = test::lines(got);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i])
      return "line " + std::to_string(i + 1) + ":\n  want " + a[i] + "\n  got  " + b[i];
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

void expectSameGame(const PlayedGame& want, const PlayedGame& got) {
  EXPECT_EQ(got.outcome.how, want.outcome.how);
  EXPECT_EQ(got.outcome.message, want.outcome.message);
  const std::string a = withoutPolls(want.trace), b = withoutPolls(got.trace);
  EXPECT_TRUE(a == b) << firstDifference(a, b);
  EXPECT_TRUE(got.screen == want.screen) << "the final screens differ";
}

class RecordedGame : public ::testing::TestWithParam<Game> {};

TEST_P(RecordedGame, ItsReplayPlaysTheSameGame) {
  std::string replay;
  const PlayedGame original = playAndRecord(GetParam().script, replay);
  ASSERT_GT(original.trace.size(), 0u);

  MemoryPlatform platform(parseScript(replay));
  const PlayedGame again = test::playTraced(platform);
  expectSameGame(original, again);

  // Recorded once more while it plays, a replay gives itself back.
  std::string replayOfReplay;
  playAndRecord(replay, replayOfReplay);
  EXPECT_EQ(replayOfReplay, replay);
}

TEST_P(RecordedGame, HerdSimPlaysItsReplayAsTheScript) {
  std::string replay;
  playAndRecord(GetParam().script, replay);
  const std::string path = test::tempPath("game.replay");
  std::ofstream(path, std::ios::binary) << replay;
  const test::SimResult got = test::runSim(path + " --trace -");
  std::remove(path.c_str());
  const test::SimResult want = test::runScript(GetParam().script);
  EXPECT_EQ(got.exitCode, want.exitCode) << got.err;
  const std::string a = withoutPolls(want.out), b = withoutPolls(got.out);
  EXPECT_TRUE(a == b) << firstDifference(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RecordedGame,
    ::testing::Values(
        Game{"GoldenWon", golden("won")}, Game{"GoldenStorm", golden("storm")},
        Game{"GoldenWalls", golden("walls")},
        // Polls far apart: whole steps pass between them without a poll.
        Game{"StallsOfAFifthOfASecond",
             "start 30000\npoll 0.2\nat 1 L\nat 1 L\nat 3 K\nat 5 ~\nat 6 z\n"},
        Game{"SecondLongStalls", "start 5000\npoll 1\nat 2 L\nat 4 k\nat 9 Esc\n"},
        Game{"AcrossMidnight",
             "start 86399\npoll 0.003\nat 0.5 L\nat 1.2 K\nat 2 j\nat 3 ~\nat 3 Z\nat 3.5 z\n"},
        // Keys in the pass of a tick, several in one step, and between ticks.
        Game{"KeysOnAndBetweenTicks",
             "start 20000.5\npoll 0.0001\nat 0.5 L\nat 0.5 L\nat 0.5 L\nat 0.52 K\nat 0.53 "
             "Space\nat 0.531 i\nat 0.6 F12\nat 0.61 Up\nat 0.7 1\nat 0.7 +\nat 0.7 =\nat 0.71 "
             "'\nat 2 Esc\n"},
        Game{"OnePollAStep", "start 777\npoll 0.06\nat 1 j\nat 1 Up\nat 1 F10\nat 2 Esc\n"},
        // A key in the step of the launch, before the clock has moved.
        Game{"TildeAtLaunch", "start 1000\nat 0 ~\nat 0 Z\nat 0 Esc\nat 0.5 z\n"},
        Game{"ReportThenOtherKeysThenZ",
             "start 43000\npoll 0.002\nat 1 L\nat 2 ~\nat 2 Z\nat 2.1 Esc\nat 2.2 Space\nat 3 z\n"},
        Game{"UntilInPlay", "start 12000\npoll 0.005\nuntil 4\nat 1 K\n"},
        Game{"UntilAtTheReport", "start 12000\nuntil 2\nat 1 ~\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class AutopilotReplay : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(AutopilotReplay, AWonGameReplaysExactly) {
  constexpr std::int64_t kSecond = 1000000;
  Autopilot pilot({GetParam() * kSecond, 1000, 600 * kSecond});
  ASSERT_EQ(pilot.play().how, EndHow::Penned);

  std::string replay;
  const PlayedGame original = playAndRecord(pilot.script(), replay);
  ASSERT_EQ(original.outcome.how, EndHow::Penned);
  MemoryPlatform platform(parseScript(replay));
  expectSameGame(original, test::playTraced(platform));
}

INSTANTIATE_TEST_SUITE_P(StartTimes, AutopilotReplay, ::testing::Values(40000, 86390));

}  // namespace
}  // namespace herd
