// How fast the board verifies runs: the autopilot pens the sheep from a start whose game takes
// about a minute, the game is recorded as the window records one, and the replay is verified
// over and over, on one thread and then on every core. Prints the figures and writes the
// replay to the file given, for the HTTP benchmark.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "board/verify_run.h"
#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "tests/autopilot/autopilot.h"
#include "tests/recording_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// A penned game of 50 to 70 seconds, as a replay.
std::string minuteReplay(double& seconds) {
  for (int k = 0; k < 400; ++k) {
    herd::Autopilot::Settings settings;
    settings.startMicros = (30000LL + 97LL * k) * 1000000;
    herd::Autopilot pilot(settings);
    if (pilot.play().how != herd::EndHow::Penned) continue;
    herd::RecordingPlatform recording(herd::parseScript(pilot.script()));
    herd::GameState state;
    herd::playGame(state, recording);
    const std::string replay = recording.recorder().text({"bench", "the bench", "bench", ""});
    const herd::board::RunVerdict v = herd::board::verifyRun(replay, {});
    if (v.penned() && v.tenths >= 500 && v.tenths <= 700) {
      seconds = v.tenths / 10.0;
      return replay;
    }
  }
  return "";
}

double perSecond(const std::string& replay, int threads, double forSeconds) {
  std::vector<std::thread> pool;
  std::vector<long> counts(threads, 0);
  const auto began = Clock::now();
  const auto until = began + std::chrono::duration<double>(forSeconds);
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      while (Clock::now() < until) {
        if (!herd::board::verifyRun(replay, {}).penned()) std::abort();
        ++counts[t];
      }
    });
  for (std::thread& t : pool) t.join();
  long total = 0;
  for (long c : counts) total += c;
  return total / std::chrono::duration<double>(Clock::now() - began).count();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  const std::string replay = minuteReplay(seconds);
  if (replay.empty()) {
    std::cerr << "no penned game of about a minute found\n";
    return 1;
  }
  if (argc > 1) std::ofstream(argv[1]) << replay;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("replay: %.1f s penned, %zu bytes\n", seconds, replay.size());
  const double one = perSecond(replay, 1, 5);
  std::printf("verifications/s on one core:   %8.1f  (%.2f ms each)\n", one, 1000 / one);
  const double all = perSecond(replay, cores, 5);
  std::printf("verifications/s on %2d threads: %8.1f  (%.1f per core)\n", cores, all, all / cores);
  return 0;
}
