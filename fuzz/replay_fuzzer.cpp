// Reads every input as a script or replay. A good one is played for at most a minute of game
// time, recorded as it plays, and its recording played again: the two games must trace the same
// events and end the same way. A fault the reader refuses is no failure; a crash, a sanitizer
// report or a replay that plays another game is.
//
// With HERD_FUZZ_LONG_GAMES set, games run for as long as their script says (days, across
// midnights), and only the number of polls is bounded, which bounds the work: a long game is
// one of sparse polls, or of a replay's skips.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "fuzz/trace_digest.h"
#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "runs/whole_run.h"
#include "tests/recording_platform.h"
#include "tools/herd_sim/trace.h"

namespace {

constexpr std::int64_t kMaxGameMicros = 60LL * 1000000;
constexpr std::int64_t kMaxPolls = 200000;  // for a script's pace: until / poll at most this

const bool kLongGames = std::getenv("HERD_FUZZ_LONG_GAMES") != nullptr;
// Each poll of a long game may tick: fewer of them keep an input to a second or two.
constexpr std::int64_t kMaxLongPolls = 40000;

// The moment of a replay's last poll within kMaxLongPolls, or its own `until` if it has fewer.
std::int64_t untilOfFewPolls(const herd::MemoryPlatform::Settings& settings) {
  herd::PassCursor polls(settings.passes, settings.startMicros);
  std::int64_t last = 0;
  for (std::int64_t n = 0; n < kMaxLongPolls && polls.nextMicros(); ++n) last = polls.take().micros;
  return !polls.nextMicros() ? settings.untilMicros : std::min(settings.untilMicros, last);
}

// The game's trace, without its poll numbers, as a digest: a long game's trace runs to tens of
// megabytes, and two of them kept whole cost the fuzzer seconds and half a gigabyte.
template <typename P>
herd::TraceDigest::Sum play(P& platform, herd::RunResult& run) {
  herd::TraceDigest digest;
  std::ostream trace(&digest);
  herd::TraceWriter writer(trace, platform);
  run = herd::playWholeRun(platform, &writer);
  writer.ended(run.outcome, run.printed);
  return digest.sum();
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  herd::MemoryPlatform::Settings settings;
  try {
    settings = herd::parseScript(text);
  } catch (const herd::ScriptError&) {
    return 0;
  }
  if (!kLongGames && settings.untilMicros > kMaxGameMicros) settings.untilMicros = kMaxGameMicros;
  const std::int64_t maxPolls = kLongGames ? kMaxLongPolls : kMaxPolls;
  if (!settings.replay && settings.untilMicros / settings.pollMicros > maxPolls)
    settings.untilMicros = settings.pollMicros * maxPolls;
  if (kLongGames && settings.replay) settings.untilMicros = untilOfFewPolls(settings);

  herd::RecordingPlatform first(settings);
  herd::RunResult firstEnd;
  const herd::TraceDigest::Sum firstTrace = play(first, firstEnd);

  const std::string replay = first.recorder().text({"now", "the fuzzer", "0", ""});
  herd::MemoryPlatform::Settings again;
  try {
    again = herd::parseScript(replay);
  } catch (const herd::ScriptError& e) {
    fail("the recorder wrote a replay the reader refuses:", std::string(e.what()) + "\n" + replay);
  }
  // The first run stopped at `until`; its recording stops with its last poll.
  again.untilMicros = settings.untilMicros;
  herd::MemoryPlatform second(again);
  herd::RunResult secondEnd;
  const herd::TraceDigest::Sum secondTrace = play(second, secondEnd);
  if (secondTrace != firstTrace || secondEnd.outcome.how != firstEnd.outcome.how)
    fail("the replay played another game:", text + "\n---\n" + replay);
  const herd::Verdict firstVerdict = firstEnd.verdict(), secondVerdict = secondEnd.verdict();
  if (secondVerdict != firstVerdict)
    fail("the replay proves another verdict:",
         firstVerdict.line() + " / " + secondVerdict.line() + "\n" + text + "\n---\n" + replay);
  return 0;
}
