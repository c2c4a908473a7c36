// A whole ten-minute game as herd-sim plays it: the script read, start-up, the main loop with a
// poll every millisecond and steering all along, and Esc at the end; once without the trace
// and once writing it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>

#include "game/game.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "tools/herd_sim/trace.h"

namespace herd {
namespace {

// Ten minutes of a player steering about the field: a few keys every second or so.
std::string tenMinuteScript() {
  std::mt19937 rng(18);
  std::ostringstream s;
  s << "start 50000\npoll 0.001\n";
  const char* keys[] = {"L", "J", "I", "K", "l", "j", "i", "k", "Space", "Up", "a"};
  for (int ms = 500; ms < 600000; ms += 300 + static_cast<int>(rng() % 1200)) {
    s << "at " << ms / 1000 << "." << (ms % 1000 < 100 ? "0" : "") << (ms % 1000 < 10 ? "0" : "")
      << ms % 1000 << " " << keys[rng() % 11] << "\n";
  }
  s << "at 600 Esc\nuntil 700\n";
  return s.str();
}

// Swallows the trace, as a file would, without the disk.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Counts the ticks of an untraced game.
class TickCount : public GameObserver {
 public:
  void ticked(const GameState&) override { ++ticks; }
  std::int64_t ticks = 0;
};

void tenMinuteGame(benchmark::State& state, bool traced) {
  const std::string script = tenMinuteScript();
  NullBuffer sink;
  std::ostream out(&sink);
  std::int64_t ticks = 0;
  for (auto _ : state) {
    MemoryPlatform platform(parseScript(script));
    GameState g;
    TraceWriter trace(out, platform);
    TickCount count;
    const Outcome outcome =
        playGame(g, platform, traced ? static_cast<GameObserver*>(&trace) : &count);
    if (outcome.how != EndHow::Esc) state.SkipWithError("the game did not end with Esc");
    ticks = traced ? trace.ticks() : count.ticks;
    benchmark::DoNotOptimize(g);
  }
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["ticks_per_s"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("target < 50 ms");
}

BENCHMARK_CAPTURE(tenMinuteGame, untraced, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tenMinuteGame, traced, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace herd
