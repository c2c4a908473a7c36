// herd-sim --check from the outside: the one line it prints for each way a replay ends, and its
// exit codes; and the faults of a replay file it refuses before playing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/memory/script_reader.h"
#include "runs/script_run.h"
#include "runs/verdict.h"
#include "tests/replay/recorded_game.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

using test::SimResult;

// Runs herd-sim --check on scripts and replays and compares its output and exit code with what
// each case expects. Scripts go through a temporary file, and recorded() first plays a script in
// process to get its replay, so that the same game can be judged in both forms. One test also
// plays runs through ScriptRun and holds their verdicts to herd-sim's. The exit codes seen here
// are 0 for a game that ended, 2 for refused input, 3 for unfinished and 4 for undecided.
SimResult check(const std::string& script, const std::string& extra = "") {
  const std::string path = test::tempPath("check.herd");
  // Binary keeps NUL bytes and line ends as given. The unnamed stream closes at the end of this
  // statement, so the file is complete before herd-sim opens it.
  std::ofstream(path, std::ios::binary) << script;
  SimResult r = test::runSim(path + " --check " + extra);
  std::remove(path.c_str());
  return r;
}

// The replay recorded from a script.
std::string recorded(const std::string& script) {
  std::string replay;
  test::playAndRecord(script, replay);
  return replay;
}

// This game's report gives 62.8 seconds, so the tests below set bounds on either side of it, 30
// and 63.
std::string goldenWon() {
  return test::readFile(std::string(HERD_TEST_DATA) + "/golden/won.herd");
}

TEST(Check, PrintsHowTheGameEnded) {
  struct Case {
    const char* name;
    std::string script;
    const char* line;
    int exitCode;
  };
  for (const Case& c : {
           // Times under a second print without a leading zero, as ".6", but a time of zero prints
           // as "0". Stopping after the report still exits with 0; stopping in play exits with 3,
           // as does a replay with no passes.
           Case{"esc", "at 1 L\nat 2 Esc\n", "esc", 0},
           Case{"tilde", "start 1000\nat 0.6 ~\nat 0.6 z\n", "tilde: .6 seconds", 0},
           Case{"tilde at once", "start 50000\nat 0 ~\nat 0.5 z\n", "tilde: 0 seconds", 0},
           Case{"tilde replayed", recorded("start 1000\nat 0.6 ~\nat 0.7 Z\nat 0.9 z\n"),
                "tilde: .6 seconds", 0},
           // Stopped at the report, before its "z": a player may close the window there.
           Case{"until at the report", "start 12000\nuntil 2\nat 1 ~\n", "tilde: .9 seconds", 0},
           Case{"replay ends at the report", recorded("start 1000\nuntil 2\nat 1.3 ~\n"),
                "tilde: 1.3 seconds", 0},
           Case{"unfinished", "until 3\nat 1 L\n", "unfinished", 3},
           Case{"replay ends in play", recorded("until 3\nat 1 L\n"), "unfinished", 3},
           Case{"empty replay", "replay 1\nstart 5\n", "unfinished", 3},
           Case{"a recorded file",
                test::readFile(std::string(HERD_TEST_DATA) + "/replays/across-midnight.replay"),
                "tilde: 2.4 seconds", 0},
       }) {
    const SimResult r = check(c.script);
    // The whole output is compared, so a second line would fail the case too.
    EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.name << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
  }
}

// The page and the board judge a run in process, not through herd-sim: the same run gives the
// same verdict either way, bounded or not, and the run's report time is the one printed.
TEST(Check, AWholeRunInProcessGivesHerdSimsVerdict) {
  struct Case {
    const char* name;
    std::string script;
    // The bound in microseconds for ScriptRun, with 0 for none; maxTime is the same bound as
    // herd-sim's option text. The two must agree, as 63000000 and "63" do.
    std::int64_t maxMicros;
    const char* maxTime;
    const char* reported;
  };
  for (const Case& c : {
           // 62.8 lies within 63 seconds, so the report is reached; a bound of 30 stops the game
           // first and leaves the reported time empty.
           Case{"penned", goldenWon(), 0, "", "62.8"},
           Case{"penned within the bound", goldenWon(), 63000000, "63", "62.8"},
           Case{"stopped before the report", goldenWon(), 30000000, "30", ""},
           Case{"tilde replayed", recorded("start 1000\nat 0.6 ~\nat 0.7 Z\nat 0.9 z\n"), 0, "",
                ".6"},
           Case{"until at the report", "start 12000\nuntil 2\nat 1 ~\n", 0, "", ".9"},
           Case{"passes done before the bound", recorded("until 3\nat 1 L\n"), 60000000, "60", ""},
       }) {
    ScriptRun run(parseScript(c.script), c.maxMicros, c.maxTime);
    const RunResult end = run.play();
    const Verdict v = run.verdict(end);
    const SimResult r = check(c.script, c.maxMicros ? std::string("--max-time ") + c.maxTime : "");
    EXPECT_EQ(v.line() + "\n", r.out) << c.name;
    EXPECT_EQ(v.exitCode(), r.exitCode) << c.name;
    EXPECT_EQ(end.reported, c.reported) << c.name;
    // Only the run's own verdict is asked about a bound, so the result's verdict is held to it
    // just where there was none.
    if (!c.maxMicros) {
      EXPECT_EQ(end.verdict(), v) << c.name;
    }
  }
}

TEST(Check, MaxTimeBoundsThePlayAndSaysWhenItDecidedNothing) {
  // Legal, and hours of --check without a bound: a poll every microsecond for ten days.
  const std::string busy = "start 0\npoll 0.000001\nuntil 864000\n";
  struct Case {
    const char* name;
    std::string script;
    const char* maxTime;
    const char* line;
    int exitCode;
  };
  for (const Case& c : {
           Case{"ten days of polls", busy, "60", "undecided: stopped at --max-time 60", 4},
           Case{"a replay of ten days", "replay 1\nstart 5\npass 15000000\n", "2.5",
                "undecided: stopped at --max-time 2.5", 4},
           Case{"the report after the bound", goldenWon(), "30",
                "undecided: stopped at --max-time 30", 4},
           // Ended within the bound, or by the script's own end: the bound changes nothing.
           Case{"the report before the bound", goldenWon(), "63", "penned: 62.8 seconds", 0},
           Case{"esc", "at 1 L\nat 2 Esc\n", "1.5", "undecided: stopped at --max-time 1.5", 4},
           Case{"esc within", "at 1 L\nat 2 Esc\n", "2.001", "esc", 0},
           Case{"until first", "until 3\nat 1 L\n", "60", "unfinished", 3},
           Case{"until at the bound", "until 3\nat 1 L\n", "3", "unfinished", 3},
           // A bound beyond the script's own end does not extend the play to a later report.
           Case{"until before the report", "until 3\nat 1 L\nat 5 ~\n", "10", "unfinished", 3},
           Case{"passes done first", recorded("until 3\nat 1 L\n"), "60", "unfinished", 3},
           Case{"stopped at the report", "start 12000\nuntil 2\nat 1 ~\n", "1.5",
                "tilde: .9 seconds", 0},
       }) {
    const SimResult r = check(c.script, std::string("--max-time ") + c.maxTime);
    EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.name << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
  }
  for (const char* bad :
       {"--max-time", "--max-time 0", "--max-time -5", "--max-time 1e3", "--max-time 0.0000001"}) {
    const SimResult r = check(busy, bad);
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_NE(r.err.find("--max-time"), std::string::npos) << bad << ": " << r.err;
  }
  const std::string path = test::tempPath("busy.herd");
  std::ofstream(path, std::ios::binary) << busy;
  const SimResult r = test::runSim(path + " --max-time 5");
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--max-time goes with --check"), std::string::npos) << r.err;
}

TEST(Check, APennedGameAndItsReplayWithoutTheLastZ) {
  const std::string want = "penned: 62.8 seconds\n";
  const SimResult script = check(goldenWon());
  EXPECT_EQ(script.out, want);
  EXPECT_EQ(script.exitCode, 0);

  std::string replay = recorded(goldenWon());
  EXPECT_EQ(check(replay).out, want);
  // The last poll read the "z"; without it the replay stops at the report.
  const std::size_t lastToken = replay.find_last_of(' ');
  // The last token may be written in either form. If it were anything else, the cut below would
  // take away some other poll, so the test stops here.
  ASSERT_TRUE(replay.substr(lastToken) == " z\n" || replay.substr(lastToken) == " =z\n");
  replay.resize(lastToken);
  // The cut took the line end along with the token.
  replay += '\n';
  const SimResult cut = check(replay);
  EXPECT_EQ(cut.out, want) << "the report was shown";
  EXPECT_EQ(cut.exitCode, 0);
}

TEST(Check, GoesWithTraceAndScreen) {
  const std::string png = test::tempPath("check.png");
  const SimResult r = check("start 1000\nat 0.6 ~\nat 0.6 z\n", "--trace - --screen " + png);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto l = test::lines(r.out);
  // Must stop the test when it fails, since the lines below index back from the end.
  ASSERT_GE(l.size(), 3u);
  // With the trace on standard output too, the verdict comes after the trace's last event.
  EXPECT_EQ(test::field(l[l.size() - 2], "event"), "\"end\"");
  EXPECT_EQ(l.back(), "tilde: .6 seconds");
  EXPECT_FALSE(test::readFile(png).empty());
  std::remove(png.c_str());
}

TEST(Check, ABadReplayPlaysNothing) {
  const SimResult r = check("replay 1\nstart 5\npass 3 L\npass 4 Spa\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("line 4: 'Spa' is not a key"), std::string::npos) << r.err;

  // Nothing to play is refused, not played as an hour of the default session.
  for (const char* empty : {"/dev/null", "/dev/stdin"}) {
    // The redirect makes /dev/stdin end at once, so both names give an empty file.
    const SimResult none = test::runSim(std::string(empty) + " --check </dev/null");
    EXPECT_EQ(none.exitCode, 2) << empty;
    EXPECT_EQ(none.out, "") << empty;
    EXPECT_NE(none.err.find("line 1: no directive in the file"), std::string::npos) << none.err;
  }

  // The length is given because a plain literal would end at its first NUL: 9 bytes of text and 3
  // NULs make 12.
  const SimResult binary = check(std::string("replay 1\n\0\0\0", 12));
  EXPECT_EQ(binary.exitCode, 2);
  EXPECT_NE(binary.err.find("line 2: not a text file"), std::string::npos) << binary.err;
}

TEST(Check, AFileLargerThanSixteenMegabytesIsRefusedUnread) {
  // Sparse: its size is all herd-sim looks at.
  const std::string path = test::tempPath("huge.herd");
  std::ofstream(path, std::ios::binary) << "replay 1\n";
  // One byte over the limit, behind a valid first line, so that the size is the reason for the
  // refusal.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxScriptBytes) + 1), 0);
  const SimResult r = test::runSim(path + " --check");
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("larger than 16 MB"), std::string::npos) << r.err;
}

TEST(Check, AReplayFromAPipeIsReadUpToTheLimit) {
  const std::string sim = HERD_SIM;
  const std::string err = test::tempPath("stderr");
  const auto run = [&](const std::string& source) {
    const int status =
        std::system((source + " | " + sim + " /dev/stdin --check >/dev/null 2>" + err).c_str());
    // The status of a pipeline is that of its last command, here herd-sim; -1 stands for a run
    // that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("printf 'replay 1\\npass 3 Esc\\n'"), 0) << test::readFile(err);
  // A pipe has no size to look up beforehand, so the limit has to be met while reading. 17000000
  // bytes is over 16 MB even when counted as 16777216.
  EXPECT_EQ(run("head -c 17000000 /dev/zero"), 2);
  // Each run overwrites the error file, so this is the second run's message.
  EXPECT_NE(test::readFile(err).find("larger than 16 MB"), std::string::npos)
      << test::readFile(err);
  std::remove(err.c_str());
}

}  // namespace
}  // namespace herd
