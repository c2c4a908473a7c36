// The replay format: the clock's steps behind it, the key tokens, the polls a pass stream gives,
// what the recorder writes and what the reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/clock_model.h"
#include "machine/keys.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "replay/replay_format.h"
#include "replay/replay_header.h"
#include "replay/replay_keys.h"
#include "replay/replay_recorder.h"
#include "tests/heap_count.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

// Follows a replay through its whole circle: the recorder turns timed polls into pass tokens,
// parseScript reads the text back, and MemoryPlatform hands out the same polls one by one until it
// throws RunEnd. Times are whole microseconds, while the format counts steps of the clock, so the
// clock functions that convert between the two are checked first. A poll is replayed at the first
// microsecond of its step, or at the moment of the poll before it when it shares that step. Faulty
// text is expected to fail in parseScript, before a platform exists.
constexpr std::int64_t kSecond = 1000000;

TEST(ReplayClock, EachCountBeginsWhereTheReadingChanges) {
  // Counts near launch times of the day, near midnight and near the longest run's end.
  for (const std::int64_t micros :
       {0LL, 1LL, 54925LL, 43200LL * kSecond, 86399LL * kSecond + 999999, 86400LL * kSecond,
        950399LL * kSecond}) {
    // The next count after each time. The largest time, 950399 seconds, is the day's last second,
    // 86399, plus the 864000 of the longest run.
    const std::int64_t count = clockCount(micros) + 1;
    const std::int64_t first = firstMicrosOfCount(count);
    EXPECT_EQ(clockCount(first), count) << micros;
    // One microsecond earlier is still the old count, so the start of the step is exact and not
    // merely somewhere inside it.
    EXPECT_EQ(clockCount(first - 1), count - 1) << micros;
    EXPECT_EQ(nextReadingChange(micros), first) << micros;
  }
}

// The reader tells tokens apart by their first character: a digit begins a count, "+" a skip and
// "=" a key in the same step. Blanks separate tokens. A key name breaking these rules would be
// read as something else.
TEST(ReplayKeys, NamesAreSingleWordsThatNoOtherTokenStartsLike) {
  for (const std::string_view name : keyNames()) {
    EXPECT_EQ(name.find_first_of(" \t"), std::string_view::npos) << name;
    EXPECT_FALSE(name[0] >= '0' && name[0] <= '9') << name;
    EXPECT_NE(name[0], '+') << name;
    EXPECT_NE(name[0], '=') << name;
  }
}

TEST(ReplayKeys, EveryKeyGoesThroughRecorderTextAndReader) {
  std::vector<std::string> keys;
  for (const std::string_view name : keyNames()) keys.push_back(*keyFromName(name));
  // The printable ASCII characters from "!" to "~". Space is left out because it is written by
  // name.
  for (char c = '!'; c < 127; ++c) keys.emplace_back(1, c);

  ReplayRecorder recorder(1000 * kSecond);
  std::int64_t micros = 1000 * kSecond;
  for (const std::string& key : keys) {
    // Moves to the start of the next step, so the first poll of each pair is a plain token and the
    // second, at the same moment, one with "=".
    micros = nextReadingChange(micros);
    recorder.pass(micros, key);  // one step on
    recorder.pass(micros, key);  // the same step
  }
  MemoryPlatform platform(parseScript(recorder.text({"now", "a test", "1.0.0", ""})));
  for (const std::string& key : keys) {
    EXPECT_EQ(platform.pollKey(), key) << keyName(key);
    EXPECT_EQ(platform.pollKey(), key) << keyName(key);
  }
  // The two polls for each key were all there was: one more ends the run.
  EXPECT_THROW(platform.pollKey(), RunEnd);
}

TEST(ReplayKeys, DigitsPlusAndEqualsAreQuoted) {
  // Without the quote, 7 would be a count of seven steps.
  EXPECT_EQ(replayKeyToken("7"), "'7");
  EXPECT_EQ(replayKeyToken("+"), "'+");
  EXPECT_EQ(replayKeyToken("="), "'=");
  // A quote alone is the quote key and needs no quote of its own.
  EXPECT_EQ(replayKeyToken("'"), "'");
  EXPECT_EQ(replayKeyToken(" "), "Space");
  EXPECT_EQ(replayKeyToken(scanKey(134)), "F12");
  // A control character without a name cannot be written, and the caller learns it from the empty
  // optional.
  EXPECT_EQ(replayKeyToken(std::string(1, '\x01')), std::nullopt);
  // The reader also takes a quote before a character that did not need one.
  EXPECT_EQ(keyFromReplayToken("'L"), "L");
  EXPECT_EQ(keyFromReplayToken("7"), std::nullopt);
  // A quote stands before a single character, never before a name.
  EXPECT_EQ(keyFromReplayToken("'Space"), std::nullopt);
}

// The polls a replay gives, as micros since launch and keys.
struct Poll {
  // Counted from the launch and not from midnight.
  std::int64_t micros;
  // Empty when the poll read no key.
  std::string key;
  // Lets EXPECT_EQ compare whole vectors of polls.
  bool operator==(const Poll&) const = default;
};

// Found by GoogleTest when a comparison fails. Key names keep Esc and the like readable in the
// message.
void PrintTo(const Poll& p, std::ostream* out) {
  *out << p.micros << " " << keyName(p.key);
}

std::vector<Poll> pollsOf(const std::string& replay) {
  MemoryPlatform platform(parseScript(replay));
  std::vector<Poll> polls;
  for (;;) {
    const std::optional<std::int64_t> next = platform.nextPollMicros();
    try {
      std::string key = platform.pollKey();
      EXPECT_EQ(next, platform.elapsedMicros());
      polls.push_back({platform.elapsedMicros(), key});
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.how, EndHow::Until);
      EXPECT_EQ(next, std::nullopt);
      return polls;
    }
  }
}

TEST(ReplayPasses, EachTokenPlacesItsPolls) {
  const std::int64_t start = 40000 * kSecond + 123456;
  const std::int64_t c = clockCount(start);
  // Polls are compared in time since launch, while firstMicrosOfCount counts from the clock's
  // zero, so the start is taken off.
  const auto at = [&](std::int64_t count) { return firstMicrosOfCount(count) - start; };
  const std::vector<Poll> want = {
      {0, "j"},            // =j: in the launch's step, at launch
      {at(c + 1), ""},     // 2: two steps, no key
      {at(c + 2), ""},     //
      {at(c + 3), "L"},    // L: the next step
      {at(c + 3), " "},    // =Space: the same step and moment
      {at(c + 7), "1"},    // +3 '1: three steps without a poll, then one
      {at(c + 8), "\x1b"}  // Esc, on the next line
  };
  // After "=Space" the replay is at step c + 3. "+3" passes over c + 4 to c + 6, so the quoted 1
  // is polled at c + 7.
  EXPECT_EQ(pollsOf("replay 1\nstart 40000.123456\npass =j 2 L =Space +3 '1\npass Esc\n"), want);
}

TEST(ReplayPasses, HugeCountsAreCountedNotExpanded) {
  // Fifteen million steps would be a long list; the platform walks through them one poll at a
  // time, and `until` cuts them short.
  MemoryPlatform platform(parseScript("replay 1\nuntil 1\npass 15000000 +5 L\n"));
  int polls = 0;
  // The loop has no end of its own, so only the exception can stop it.
  EXPECT_THROW(
      for (;;) {
        EXPECT_EQ(platform.pollKey(), "");
        ++polls;
      },
      RunEnd);
  EXPECT_EQ(polls, 18) << "18 steps in the first second";
}

TEST(ReplayPasses, UntilDefaultsToTheLongestRun) {
  // A replay without an "until" line may run ten days, a plain script one hour. A stated limit
  // holds for both, even when it comes before the "replay" line.
  EXPECT_EQ(parseScript("replay 1\nstart 5\n").untilMicros, 864000 * kSecond);
  EXPECT_EQ(parseScript("until 10\nreplay 1\npass 3\n").untilMicros, 10 * kSecond);
  EXPECT_EQ(parseScript("start 5\n").untilMicros, 3600 * kSecond);
}

TEST(ReplayPasses, ReadingIsForgivingOfLayout) {
  // The plain layout gives six polls: three without a key, then L, K in the same step, and Esc
  // after two skipped steps. Counts and skips may be split, as 1 and 2 for 3 or +1 +1 for +2, and
  // the polls stay the same.
  const std::vector<Poll> want = pollsOf("replay 1\nstart 100\npass 3 L =K +2 Esc\n");
  for (const char* layout : {
           "replay 1\r\nstart 100\r\npass 3 L =K +2 Esc\r\n",
           "# herd replay\n\n  # played: today\nreplay 1\nstart 100\npass 3 L\npass\n pass =K "
           "+2\npass   Esc",
           "replay 1\nstart 100\npass 1\npass 2 L =K +1 +1 Esc\n",
           "replay 1\nstart 100\npass\t3\tL =K +2 Esc\n",
       }) {
    EXPECT_EQ(pollsOf(layout), want) << layout;
  }
  EXPECT_TRUE(pollsOf("replay 1\nstart 100\n").empty()) << "a replay without passes plays nothing";
  EXPECT_EQ(pollsOf("\xEF\xBB\xBFreplay 1\r\nstart 100\r\npass 3 L =K +2 Esc\r\n"), want)
      << "after a byte-order mark";
  EXPECT_EQ(parseScript("\xEF\xBB\xBF# a script\nat 1 L\n").keys.size(), 1u);
}

TEST(ReplayReader, RefusesFaultsNamingTheirLine) {
  struct Case {
    // A std::string and not a literal, because one case holds a zero byte and needs its length
    // given.
    std::string replay;
    // Part of the expected message: some cases leave out the line or the end.
    const char* message;
  };
  for (const Case& c : {
           Case{"replay 7\n", "line 1: replay version 7 is not known (this herd reads version 1)"},
           Case{"replay one\n", "line 1: 'one' is not a replay version"},
           Case{"replay 1\nreplay 1\n", "line 2: a second 'replay' line"},
           Case{"replay\n", "line 1: 'replay' is missing a value"},
           Case{"start 5\nreplay 1\n", "line 2: 'replay' must come before 'start' (line 1)"},
           Case{"poll 0.01\nreplay 1\n", "line 2: a replay has no 'poll' or 'at' (line 1)"},
           Case{"at 1 L\nreplay 1\n", "line 2: a replay has no 'poll' or 'at' (line 1)"},
           Case{"replay 1\npoll 0.01\n", "line 2: a replay has no 'poll'"},
           Case{"replay 1\nat 1 L\n", "line 2: a replay has no 'at'"},
           Case{"# a script\npass 3\n", "line 2: 'pass' belongs to a replay"},
           Case{"replay 1\npass 3\nstart 5\n", "line 3: 'start' must come before 'pass' (line 2)"},
           Case{"replay 1\npass 3 0\n", "line 2: '0' is not a count of steps"},
           Case{"replay 1\npass -3\n", "line 2: '-3' is not a key, a count or a skip"},
           Case{"replay 1\npass 3x\n", "line 2: '3x' is not a count of steps"},
           Case{"replay 1\npass 1000000001\n", "line 2: '1000000001' is not a count of steps"},
           Case{"replay 1\npass 99999999999999999999\n", "is not a count of steps"},
           Case{"replay 1\npass +\n", "line 2: '+' is not a skip"},
           Case{"replay 1\npass +0\n", "line 2: '+0' is not a skip"},
           Case{"replay 1\npass +-5\n", "line 2: '+-5' is not a skip"},
           Case{"replay 1\npass =\n", "line 2: '=' is not '=' and a key"},
           Case{"replay 1\npass =5\n", "line 2: '=5' is not '=' and a key"},
           Case{"replay 1\npass 2 +1 =L\n", "line 2: '=L' cannot follow a skip"},
           Case{"replay 1\npass L Spa", "line 2: 'Spa' is not a key, a count or a skip"},
           // About 15730665 steps fit in 864000 seconds.
           Case{"replay 1\npass 15000000\npass +730000\npass L 1000\n",
                "line 4: the passes go on past 864000 seconds"},
           Case{"replay 1\npass L\n" + std::string("pass 1\0 L\n", 10), "line 3: not a text file"},
           Case{"replay 1\n# caf\xc3\xa9\n# \xff\xfe\n", "line 3: not a text file"},
           Case{"replay 1\n# \xc0\xaf\n", "line 2: not a text file"},
           Case{"replay 1\n# \xed\xa0\x80\n", "line 2: not a text file"},
           Case{"replay 1\n# \xe2\x82\n", "line 2: not a text file"},
           // Nothing to play: no default session of an hour, no replay of ten days.
           Case{"", "line 1: no directive in the file"},
           Case{"\n\n\n", "line 3: no directive in the file"},
           Case{"# only\n  # comments\n\t\r\n", "line 3: no directive in the file"},
           Case{"\xEF\xBB\xBF", "line 1: no directive in the file"},
           Case{"# a\nreplay 1\n", "line 2: a replay with no 'start' and no 'pass' line"},
           Case{"replay 1\nuntil 5\n# c\n", "line 1: a replay with no 'start' and no 'pass' line"},
           // A byte-order mark is taken off line 1 only.
           Case{"replay 1\n\xEF\xBB\xBFstart 5\n", "line 2: unknown directive '\xEF\xBB\xBFstart'"},
           // Old Mac text reads as one line, and the message says why.
           Case{"replay 1\rstart 5\rpass 3\r",
                "line 1: extra words after 'replay' (its lines end in CR alone; this reader takes "
                "LF or CR LF line ends)"},
           Case{"# herd replay\rreplay 1\rstart 5\r",
                "line 1: no directive in the file: it is "
                "empty, or only comments (its lines end in CR"},
       }) {
    try {
      parseScript(c.replay);
      ADD_FAILURE() << "accepted: " << c.replay;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.replay << "\n gave: " << e.what();
    }
  }
}

TEST(ReplayReader, MessagesQuoteOnlyTheStartOfALongWord) {
  // One word of nearly 16 MB: read in one go, and named by its first few dozen characters.
  const std::string word(kMaxScriptBytes - 64, 'A');
  // Gives the error's text, or "accepted" so that a missing error shows up as a wrong message.
  const auto message = [](const std::string& text) {
    try {
      parseScript(text);
    } catch (const ScriptError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // 32 characters and an ellipsis. With "=" in front the sign counts as one of them, leaving 31
  // letters.
  const std::string shown = "'" + std::string(32, 'A') + "\u2026'";
  struct Case {
    std::string text;
    std::string want;
  };
  for (const Case& c : {
           Case{"replay 1\nstart 0\npass " + word + "\n",
                "line 3: " + shown + " is not a key, a count or a skip"},
           Case{"replay 1\nstart 0\npass 3 =" + word,
                "line 3: '=" + std::string(31, 'A') + "\u2026' is not '=' and a key"},
           Case{"start " + word + "\n", "line 1: " + shown + " is not a number"},
           Case{word + " 5\n", "line 1: unknown directive " + shown},
           Case{"at 1 " + word + "\n", "line 1: unknown key " + shown},
           // A word just over the limit is still shown whole; the cut keeps characters whole.
           Case{"at 1 " + std::string(40, 'B') + "\n",
                "line 1: unknown key '" + std::string(40, 'B') + "'"},
       }) {
    EXPECT_EQ(message(c.text), c.want);
  }
  std::string e;
  for (int i = 0; i < 40; ++i) e += "\xc3\xa9";  // é, two bytes each
  // 32 bytes would end inside a character: x and fifteen pairs make 31, and the next é needs two
  // more. The cut goes back to 31 bytes.
  EXPECT_EQ(message("at 1 x" + e + "\n"), "line 1: unknown key 'x" + e.substr(0, 30) + "\u2026'");
}

TEST(ReplayReader, RefusesTextLargerThanSixteenMegabytes) {
  std::string text = "replay 1\nstart 5\n";
  // The padding follows a line end and so is one long comment, leaving a valid replay of exactly
  // the largest size.
  text.resize(kMaxScriptBytes, '#');
  EXPECT_NO_THROW(parseScript(text));
  text += '#';
  EXPECT_THROW(parseScript(text), ScriptError);
}

TEST(ReplayRecorder, WritesTheHeaderAndCountsRuns) {
  const std::int64_t start = 40000 * kSecond + 123456;
  const std::int64_t c = clockCount(start);
  const auto first = [&](std::int64_t count) { return firstMicrosOfCount(count); };
  // Polls are told to the recorder in the order they happen. It keeps the current step and an open
  // count of keyless steps, which a key, a skip or the end of the text closes.
  ReplayRecorder r(start);
  r.pass(start + 10, "");         // the launch's step: left out
  r.pass(first(c + 1), "");       // 1
  r.pass(first(c + 1) + 7, "");   // the same step, nothing read: left out
  r.pass(first(c + 2), "");       // 2
  r.pass(first(c + 2) + 9, "L");  // =L
  r.pass(first(c + 3) + 5, "");   // 1
  r.pass(first(c + 6), "~");      // +2 ~
  r.pass(first(c + 6) - 1, "z");  // earlier than the poll before: its step, =z
  r.pass(first(c + 7), "");       // 1, still being counted
  // text may be asked for while a count is still open: the last keyless step is written as 1. The
  // skip is +2 because steps c + 4 and c + 5 had no poll.
  EXPECT_EQ(r.text({"2026-12-22 11:02:13 +0000", "the window", "1.0.0", ".6"}),
            "# herd replay\n"
            "# played: 2026-12-22 11:02:13 +0000, in the window, herd 1.0.0\n"
            "# reported: .6 seconds\n"
            "replay 1\n"
            "start 40000.123456\n"
            "pass 2 =L 1 +2 ~ =z 1\n");
  // Line ends in the header's fields become spaces, so "replay 7" stays inside the comment and is
  // not read as a directive. Each byte outside ASCII becomes a question mark, three in this case.
  // An empty time leaves out the "reported" line.
  const std::string odd = ReplayRecorder(5).text({"a\nreplay 7", "b\r", "c\xff\xc3\xa9", ""});
  EXPECT_EQ(odd,
            "# herd replay\n# played: a replay 7, in b , herd c???\nreplay 1\nstart 0.000005\n");
  EXPECT_NO_THROW(parseScript(odd));
}

TEST(ReplayHeader, TheReportedTimeReadsBackOnlyFromTheHeader) {
  ReplayRecorder r(40000 * kSecond);
  r.pass(40001 * kSecond, "z");
  const std::string recorded = r.text({"now", "the window", "1.0.0", "42.3"});
  EXPECT_EQ(reportedInHeader(recorded), "42.3");
  EXPECT_EQ(reportedInHeader(r.text({"now", "the window", "1.0.0", ""})), "");
  EXPECT_EQ(reportedInHeader("# reported: 7.5 seconds\r\nreplay 1\r\n"), "7.5");
  // Past the first directive a comment is no part of the header.
  EXPECT_EQ(reportedInHeader("replay 1\n# reported: 1.0 seconds\n"), "");
  EXPECT_EQ(reportedInHeader("# reported:  seconds\n"), "");
}

// A front end places a replay by its start without the reader: it must take the start the
// reader takes, and none where the reader would refuse the value.
TEST(ReplayStart, StartOfAgreesWithTheReader) {
  const std::vector<std::string> agreeing = {
      "replay 1\nstart 40000.123456\npass 3\n",
      "\xEF\xBB\xBF start\t5 \r\npoll 1\n",
      "# start 9\nstart 1\nstart 2\nuntil 3\n",
      "replay 1\r\nstart 86399.999999\r\npass 1 z\r\n",
  };
  for (const std::string& text : agreeing) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(startOf(text));
    EXPECT_EQ(*startOf(text), parseScript(text).startMicros);
  }
  for (const char* none : {"", "poll 1\n", "start 86400\n", "start x\n", "start 1 2\n", "start\n",
                           "replay 1\npass 3\nstart 5\n", "#start 5\n"})
    EXPECT_FALSE(startOf(none)) << none;
}

TEST(ReplayRecorder, APollAllocatesNothingOnceTheTextHasRoom) {
  // A poll every quarter millisecond, as a window's loop polls; a key now and then.
  ReplayRecorder r(1000 * kSecond);
  std::int64_t micros = 1000 * kSecond;
  // Made once outside the loop, so that building a key does not count as an allocation of the
  // recorder.
  const std::string none, key = "L";
  const auto play = [&](int seconds, int keyEvery) {
    // 4000 polls of 250 microseconds are one second, so a keyEvery of 4000 means one key a second.
    for (int i = 0; i < seconds * 4000; ++i) {
      micros += 250;
      r.pass(micros, i % keyEvery == 0 ? key : none);
    }
  };
  // A minute of play first, to give the text's buffer its room before allocations are counted.
  play(60, 4000);
  const std::uint64_t before = test::allocations();
  // 1 << 30 is more than the 2400000 polls of ten minutes, so only the first of them carries a
  // key.
  play(600, 1 << 30);
  EXPECT_EQ(test::allocations(), before) << "ten minutes without a key";
  play(600, 4000);
  // Only the text's buffer grows, doubling: a few times for ten minutes of keys.
  EXPECT_LE(test::allocations() - before, 4u);
}

TEST(ReplayRecorder, WrapsPassLinesAtAHundredCharacters) {
  ReplayRecorder r(0);
  std::int64_t micros = 0;
  for (int i = 0; i < 2000; ++i) {
    micros = nextReadingChange(micros);
    // One poll in three has a key, in turn a short and a long name, so lines reach the limit at
    // varying points within a token.
    r.pass(micros, i % 3 ? "" : (i % 2 ? "Backspace" : "L"));
  }
  const std::string text = r.text({"", "", "", ""});
  int passLines = 0;
  for (const std::string& line : test::lines(text)) {
    // The header lines are held to the same limit.
    EXPECT_LE(line.size(), 100u) << line;
    if (line.rfind("pass ", 0) == 0) ++passLines;
  }
  // Without this, a recorder that wrote hardly any pass lines would meet the limit too.
  EXPECT_GT(passLines, 10);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace herd
