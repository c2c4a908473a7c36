// The verdict as the page takes it: the kind of end, the report's time for a report and an
// error's message, from the same whole runs herd-sim --check judges.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/script_reader.h"
#include "runs/script_run.h"
#include "tests/sim_runner.h"
#include "web/web_verdict.h"

namespace herd {
namespace {

PageVerdict pageVerdictOf(const std::string& script) {
  ScriptRun run(parseScript(script));
  return pageVerdict(run.play());
}

TEST(PageVerdict, GivesTheKindTheTimeAndTheMessage) {
  struct Case {
    const char* name;
    std::string script;
    const char* kind;
    const char* seconds;
  };
  const std::string won = test::readFile(std::string(HERD_TEST_DATA) + "/golden/won.herd");
  for (const Case& c : {
           Case{"esc", "at 1 L\nat 2 Esc\n", "esc", ""},
           Case{"tilde", "start 1000\nat 0.6 ~\nat 0.6 z\n", "tilde", ".6"},
           // Stopped at the report, before its "z": the report still gives the time.
           Case{"stopped at the report", "start 12000\nuntil 2\nat 1 ~\n", "tilde", ".9"},
           Case{"unfinished", "until 3\nat 1 L\n", "unfinished", ""},
       }) {
    const PageVerdict v = pageVerdictOf(c.script);
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(v.seconds, c.seconds) << c.name;
    EXPECT_EQ(v.message, "") << c.name;
  }
  // A won game: the kind and the very time its report printed, no more of the line.
  ScriptRun run(parseScript(won));
  const RunResult result = run.play();
  const PageVerdict v = pageVerdict(result);
  EXPECT_EQ(v.kind, "penned");
  EXPECT_FALSE(v.seconds.empty());
  EXPECT_EQ(v.seconds, result.reported);
  EXPECT_EQ(result.verdict().line, "penned: " + v.seconds + " seconds");
}

TEST(PageVerdict, AnErrorKeepsItsWholeMessage) {
  // A message with a colon of its own is not cut at it.
  const RunResult run{Outcome{EndHow::Error, 1, "font: cannot read glyph 7"}, {}, false, ""};
  const PageVerdict v = pageVerdict(run);
  EXPECT_EQ(v.kind, "error");
  EXPECT_EQ(v.seconds, "");
  EXPECT_EQ(v.message, "font: cannot read glyph 7");
}

}  // namespace
}  // namespace herd
