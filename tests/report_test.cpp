// The end-of-game report: its three lines, the time taken, and the wait for "z".
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/main_loop.h"
#include "game/report.h"
#include "machine/keys.h"
#include "test_support.h"

namespace herd {
namespace {

using Lines = std::vector<std::string>;

Lines reportFor(float startTime) {
  test::StartedGame game(43200);
  game.g.startTime = startTime;
  game.platform.typeKey("z");
  try {
    endOfGame(game.g, game.platform, EndHow::Tilde);
  } catch (const RunEnd&) {
  }
  return game.platform.screen().printedLines();
}

TEST(Report, TimeTakenInTenthsTruncated) {
  // The clock reads 43200 at this point of the run.
  struct Case {
    float startTime;
    const char* line;
  };
  for (const Case& c :
       {Case{43200 - 12.37f, "You took  12.3  seconds."}, Case{43155, "You took  45  seconds."},
        Case{43199.5f, "You took  .5  seconds."}, Case{43199.95f, "You took  0  seconds."},
        Case{43200, "You took  0  seconds."}, Case{43200 - 0.05f, "You took  0  seconds."},
        Case{43200 - 1234.56f, "You took  1234.5  seconds."},
        Case{0, "You took  43200  seconds."}}) {
    EXPECT_EQ(reportFor(c.startTime), (Lines{"DONE", c.line, "Press Z to continue."}))
        << c.startTime;
  }
}

TEST(Report, PrintedInGreyAtTheTopLeftOverTheField) {
  test::StartedGame game;
  Screen& s = game.platform.screen();
  s.setColor(15);
  s.drawFilledBox({0, 0}, {639, 60});  // something of the field under the text
  s.setColor(7);
  game.platform.typeKey("z");
  EXPECT_THROW(endOfGame(game.g, game.platform, EndHow::Penned), RunEnd);
  // "DONE" in the first four cells; the cell after it keeps the field; the third line is
  // followed by the field again.
  EXPECT_GT(test::countColor(s, 7, 0, 0, 31, 15), 0);
  EXPECT_EQ(test::countColor(s, 15, 0, 0, 31, 15), 0) << "cells are drawn on colour 0";
  EXPECT_EQ(test::countColor(s, 15, 32, 0, 639, 15), 608 * 16) << "the rest of the row stays";
  EXPECT_EQ(test::countColor(s, 15, 0, 48, 639, 60), 640 * 13);
  EXPECT_GT(test::countColor(s, 7, 0, 32, 159, 47), 0) << "the prompt on the third line";
}

TEST(Report, OnlyTheLowerCaseZEndsTheWait) {
  MemoryPlatform::Settings s = test::settingsAt(43200, {{0, "~"},
                                                        {100000, "Z"},
                                                        {200000, std::string(1, kEscKey)},
                                                        {300000, "~"},
                                                        {400000, "L"},
                                                        {500000, "z"},
                                                        {600000, "q"}});
  MemoryPlatform platform(s);
  GameState g;
  const Outcome out = playGame(g, platform);
  EXPECT_EQ(out.how, EndHow::Tilde);
  EXPECT_EQ(platform.elapsedMicros(), 500000) << "ended by the z at 0.5 s";
  EXPECT_EQ(g.dog.vx, 0) << "keys of the wait do not steer";
  EXPECT_EQ(platform.screen().printedLines().size(), 3u);
}

TEST(Report, AZAlreadyWaitingEndsAtOnce) {
  MemoryPlatform::Settings s = test::settingsAt(43200, {{0, "~"}, {0, "z"}});
  MemoryPlatform platform(s);
  GameState g;
  EXPECT_EQ(playGame(g, platform).how, EndHow::Tilde);
  EXPECT_EQ(platform.polls(), 2);
}

// Starts a game, with all five sheep already in the pen if asked, and runs the main loop until
// the program ends.
EndHow runMainLoop(MemoryPlatform& platform, bool penned) {
  GameState g;
  startUp(g, platform);
  if (penned) {
    for (Sheep& sh : g.sheep) {
      sh.x = sh.drawnX = 220;
      sh.y = sh.drawnY = 120;
    }
  }
  try {
    mainLoop(g, platform);
  } catch (const RunEnd& end) {
    return end.how;
  }
  return EndHow::Error;
}

TEST(Report, SameWhetherReachedByTildeOrByPenning) {
  // Either way the report comes in the first pass, 0.06 s in, and "z" ends it at 0.2 s.
  const auto play = [](bool pen) {
    MemoryPlatform::Settings s = test::settingsAt(43200, {{200000, "z"}});
    if (!pen) s.keys.push_back({60000, "~"});
    s.pollMicros = 60000;
    MemoryPlatform platform(s);
    EXPECT_EQ(runMainLoop(platform, pen), pen ? EndHow::Penned : EndHow::Tilde);
    return platform.screen().printedLines();
  };
  const Lines penned = play(true);
  EXPECT_EQ(penned, play(false));
  EXPECT_EQ(penned, (Lines{"DONE", "You took  0  seconds.", "Press Z to continue."}));
}

TEST(Report, AZReadInThePassWhoseTickPensTheLastSheepIsNotTheAnswer) {
  // The first pass reads the "z" at 0.06 s, and its tick finds all five in the pen: the report
  // then waits for a "z" of its own, the one at 0.5 s, read at 0.54 s.
  MemoryPlatform::Settings s = test::settingsAt(43200, {{0, "z"}, {500000, "z"}});
  s.pollMicros = 60000;
  MemoryPlatform platform(s);
  EXPECT_EQ(runMainLoop(platform, true), EndHow::Penned);
  EXPECT_EQ(platform.elapsedMicros(), 540000);
  EXPECT_EQ(platform.screen().printedLines().size(), 3u);
}

}  // namespace
}  // namespace herd
