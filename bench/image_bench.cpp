// putImage of a 6 x 6 image on the in-memory screen, at whole and at fractional corners.
#include <benchmark/benchmark.h>

#include "game/game_state.h"
#include "game/start_up.h"
#include "platform/memory/memory_platform.h"

namespace herd {
namespace {

void putImage6x6(benchmark::State& state) {
  MemoryPlatform platform(MemoryPlatform::Settings{});
  GameState g;
  startUp(g, platform);
  Screen& screen = platform.screen();
  float x = 1, y = 1;
  for (auto _ : state) {
    screen.putImage(g.sheepImage, x, y);
    benchmark::ClobberMemory();
    x = x < 600 ? x + 1.25f : 1;
    y = y < 440 ? y + 0.75f : 1;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(putImage6x6);

}  // namespace
}  // namespace herd
