// The replay recorder as the window and the page run it: a poll every quarter millisecond and
// busy steering, for two minutes and for an hour; the figures are the replay's size and the
// cost of one poll, and the length of the page's link for it. Then the hour's replay read back.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/memory/script_reader.h"
#include "replay/replay_recorder.h"

namespace herd {
namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kPollMicros = 250;
constexpr std::int64_t kLaunch = 40000 * kSecond + 123456;

// Records `seconds` of play with about `keysPerSecond` keys at random moments.
std::string busyPlay(std::int64_t seconds, int keysPerSecond, std::int64_t& passes) {
  std::mt19937 rng(7);
  const char* keys[] = {"L", "J", "I", "K", "l", "j", "i", "k", " ", "~"};
  ReplayRecorder recorder(kLaunch);
  const std::int64_t meanGap = kSecond / keysPerSecond;
  std::int64_t nextKey = meanGap;
  passes = 0;
  for (std::int64_t t = kPollMicros; t <= seconds * kSecond; t += kPollMicros) {
    std::string key;
    if (t >= nextKey) {
      key = keys[rng() % 10];
      nextKey = t + static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(2 * meanGap));
    }
    recorder.pass(kLaunch + t, key);
    ++passes;
  }
  return recorder.text({"2026-12-22 11:02:13 +0000", "the window", "1.0.0", "42.3"});
}

// The characters of the replay in the page's share link: the text without its comments, raw
// deflate at zlib's default level (as the browser's CompressionStream packs it), in base64url
// without padding.
std::size_t linkChars(const std::string& text) {
  std::string bare;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[at] != '#') bare.append(text, at, end - at);
    at = end;
  }
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return 0;
  std::string packed(deflateBound(&z, bare.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(bare.data());
  z.avail_in = static_cast<uInt>(bare.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  const std::size_t bytes = z.total_out;
  deflateEnd(&z);
  return (bytes * 4 + 2) / 3;
}

void recordBusyPlay(benchmark::State& state, std::int64_t seconds, int keysPerSecond,
                    const char* target) {
  std::int64_t passes = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = busyPlay(seconds, keysPerSecond, passes);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["link_chars"] =
      static_cast<double>(linkChars(busyPlay(seconds, keysPerSecond, passes)));
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["s_per_pass"] = benchmark::Counter(
      static_cast<double>(passes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(target);
}

BENCHMARK_CAPTURE(recordBusyPlay, two_minutes_4_keys_a_second, 120, 4,
                  "target < 4 KB, link < 2000 chars")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordBusyPlay, one_hour_1_key_a_second, 3600, 1, "target < 1 MB")
    ->Unit(benchmark::kMillisecond);

void readHourReplay(benchmark::State& state) {
  std::int64_t passes = 0;
  const std::string text = busyPlay(3600, 1, passes);
  for (auto _ : state) benchmark::DoNotOptimize(parseScript(text));
  state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK(readHourReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace herd
