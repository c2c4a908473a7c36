// The verdict on a whole run, as values: its kind for each way a run ends, the line herd-sim
// prints, the exit code, and the JSON object the page takes, from made-up ends and from the
// same whole runs herd-sim --check judges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/script_reader.h"
#include "platform/run_end.h"
#include "runs/script_run.h"
#include "runs/verdict.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

// Each row feeds checkVerdict() made-up inputs and checks the kind and its three renderings
// together, so a change to the wording, an exit code or the page's fields shows up beside the end
// it belongs to.
TEST(Verdict, EachEndItsLineExitCodeAndPageForm) {
  // The time reaches the verdict only through these printed lines, since an Outcome carries just
  // how the run ended and a message. The two spaces on either side of 42.3 belong to the report's
  // text and must be gone from the verdict: "tilde: 42.3 seconds".
  const std::vector<std::string> report = {"DONE", "You took  42.3  seconds.",
                                           "Press Z to continue."};
  // The first four fields after the name go into checkVerdict(); the last four are what must come
  // out.
  struct Case {
    const char* name;
    Outcome outcome;
    std::vector<std::string> printed;
    bool tildeRead;
    bool bounded;
    VerdictKind kind;
    const char* line;
    int exitCode;
    const char* page;
  };
  // An Until end says nothing by itself about the game, so the other inputs decide. With the
  // report printed it is Tilde or Penned, by tildeRead; with nothing printed it is Undecided if
  // bounded and Unfinished if not. A "~" read without a report, as in the "unfinished" row, does
  // not make it Tilde.
  const Outcome until{EndHow::Until, ""};
  for (
      const Case& c : {
          Case{"esc",
               {EndHow::Esc, ""},
               {},
               false,
               false,
               VerdictKind::Esc,
               "esc",
               0,
               R"({"kind":"esc","seconds":"","message":"","bound":"","exitCode":0})"},
          Case{"tilde",
               {EndHow::Tilde, ""},
               report,
               true,
               false,
               VerdictKind::Tilde,
               "tilde: 42.3 seconds",
               0,
               R"({"kind":"tilde","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          Case{"penned",
               {EndHow::Penned, ""},
               report,
               false,
               false,
               VerdictKind::Penned,
               "penned: 42.3 seconds",
               0,
               R"({"kind":"penned","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          // Stopped at the report, before its "z": the report decides, "~" or not.
          Case{"stopped at the report", until, report, false, false, VerdictKind::Penned,
               "penned: 42.3 seconds", 0,
               R"({"kind":"penned","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          Case{"stopped at the report after ~", until, report, true, false, VerdictKind::Tilde,
               "tilde: 42.3 seconds", 0,
               R"({"kind":"tilde","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          Case{"closed at the report",
               {EndHow::Closed, ""},
               report,
               true,
               false,
               VerdictKind::Tilde,
               "tilde: 42.3 seconds",
               0,
               R"({"kind":"tilde","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          Case{"unfinished",
               until,
               {},
               true,
               false,
               VerdictKind::Unfinished,
               "unfinished",
               3,
               R"({"kind":"unfinished","seconds":"","message":"","bound":"","exitCode":3})"},
          Case{"closed in play",
               {EndHow::Closed, ""},
               {},
               false,
               false,
               VerdictKind::Unfinished,
               "unfinished",
               3,
               R"({"kind":"unfinished","seconds":"","message":"","bound":"","exitCode":3})"},
          Case{
              "error",
              {EndHow::Error, kIllegalFunctionCall},
              {},
              false,
              false,
              VerdictKind::Error,
              "error: Illegal function call",
              1,
              R"({"kind":"error","seconds":"","message":"Illegal function call","bound":"","exitCode":1})"},
          // Stopped by a bound on the time played: only a run stopped in play is undecided.
          Case{"undecided",
               until,
               {},
               false,
               true,
               VerdictKind::Undecided,
               "undecided: stopped at --max-time 10",
               4,
               R"({"kind":"undecided","seconds":"","message":"","bound":"10","exitCode":4})"},
          Case{"the report within the bound", until, report, false, true, VerdictKind::Penned,
               "penned: 42.3 seconds", 0,
               R"({"kind":"penned","seconds":"42.3","message":"","bound":"","exitCode":0})"},
          Case{"esc within the bound",
               {EndHow::Esc, ""},
               {},
               false,
               true,
               VerdictKind::Esc,
               "esc",
               0,
               R"({"kind":"esc","seconds":"","message":"","bound":"","exitCode":0})"},
      }) {
    // The bound's text "10" is passed for unbounded rows too, yet it may appear only in the
    // undecided row's line and page object; the others must leave "bound" empty.
    const Verdict v = checkVerdict(c.outcome, c.printed, c.tildeRead, c.bounded, "10");
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(v.line(), c.line) << c.name;
    // 0 covers the three finished ends, while 1, 3 and 4 keep error, unfinished and undecided
    // apart for a calling script.
    EXPECT_EQ(v.exitCode(), c.exitCode) << c.name;
    // The object is compared as text, so the order of the fields and the presence of empty ones
    // are fixed as well.
    EXPECT_EQ(pageFields(v), c.page) << c.name;
  }
}

TEST(Verdict, AnErrorKeepsItsWholeMessageAndThePageFormEscapesIt) {
  // A colon of its own is not cut at; quotes, backslashes and control characters are escaped
  // for JSON, and UTF-8 stays as it is.
  const Verdict v =
      checkVerdict({EndHow::Error, "font: \"glyph\" 7\\8\n\t\x01 \xc3\xa9"}, {}, false);
  EXPECT_EQ(v.kind, VerdictKind::Error);
  EXPECT_EQ(v.message, "font: \"glyph\" 7\\8\n\t\x01 \xc3\xa9");
  // The message goes into the line raw, newline and tab included; only the page form escapes it.
  EXPECT_EQ(v.line(), "error: font: \"glyph\" 7\\8\n\t\x01 \xc3\xa9");
  EXPECT_EQ(pageFields(v),
            "{\"kind\":\"error\",\"seconds\":\"\",\"message\":"
            "\"font: \\\"glyph\\\" 7\\\\8\\u000a\\u0009\\u0001 \xc3\xa9\","
            "\"bound\":\"\",\"exitCode\":1}");
}

TEST(Verdict, EveryKindHasItsOwnName) {
  // Paired by index with the names below. A new kind must be added to both lists at the same
  // place, as the loop takes its length from this one.
  const VerdictKind kinds[] = {VerdictKind::Penned,     VerdictKind::Tilde,
                               VerdictKind::Esc,        VerdictKind::Error,
                               VerdictKind::Unfinished, VerdictKind::Undecided};
  const char* const names[] = {"penned", "tilde", "esc", "error", "unfinished", "undecided"};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    // Compared as C strings, by content; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(verdictKindName(kinds[i]), names[i]);
    // The line starts with the name: the page and herd-sim say the same end.
    Verdict v;
    // Only the kind is set, so the line must begin with the name even when there is no time,
    // message or bound to follow it.
    v.kind = kinds[i];
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(v.line().rfind(names[i], 0), 0u) << names[i];
  }
}

// Here the inputs of the verdict come from games really played in process, not from a table.
TEST(Verdict, OfWholeRunsGivesTheKindAndTheReportsTime) {
  struct Case {
    const char* name;
    std::string script;
    VerdictKind kind;
    const char* seconds;
  };
  const std::string won = test::readFile(std::string(HERD_TEST_DATA) + "/golden/won.herd");
  // The expected times are the report's own text, not the script's moments: the "~" scripted at 1
  // is reported as ".9", and times under a second have no leading zero.
  for (const Case& c : {
           Case{"esc", "at 1 L\nat 2 Esc\n", VerdictKind::Esc, ""},
           Case{"tilde", "start 1000\nat 0.6 ~\nat 0.6 z\n", VerdictKind::Tilde, ".6"},
           // Stopped at the report, before its "z": the report still gives the time.
           Case{"stopped at the report", "start 12000\nuntil 2\nat 1 ~\n", VerdictKind::Tilde,
                ".9"},
           Case{"unfinished", "until 3\nat 1 L\n", VerdictKind::Unfinished, ""},
           Case{"won", won, VerdictKind::Penned, "62.8"},
       }) {
    // A new run for each script, so nothing carries over from the game before.
    ScriptRun run(parseScript(c.script));
    const RunResult result = run.play();
    const Verdict v = result.verdict();
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(v.seconds, c.seconds) << c.name;
    // The very time the report printed, which the replay's header keeps too.
    EXPECT_EQ(v.seconds, result.reported) << c.name;
    EXPECT_EQ(v.message, "") << c.name;
  }
}

TEST(Verdict, TheReportsTimeAsPrinted) {
  // The time is found although its line is not the first, and is kept as text, so ".6" does not
  // turn into "0.6".
  EXPECT_EQ(reportedTime({"DONE", "You took  .6  seconds."}), ".6");
  // Seven digits come back whole, with no rounding on the way.
  EXPECT_EQ(reportedTime({"DONE", "You took  123456.7  seconds."}), "123456.7");
  // A line that merely begins like the report's gives the empty string, the same as having no
  // time.
  EXPECT_EQ(reportedTime({"You took the dog home"}), "");
}

}  // namespace
}  // namespace herd
