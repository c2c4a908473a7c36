// One tick, with the dog moving and all five sheep walking, fleeing or resting.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "game/game_state.h"
#include "game/start_up.h"
#include "game/tick.h"
#include "platform/memory/memory_platform.h"

namespace herd {
namespace {

enum class Flock { Walking, Fleeing, Resting };

// The dog in mid-field moving right; the sheep spread around it for the state wanted. The
// clock stands still, so each tick starts from the same state.
struct TickScene {
  explicit TickScene(Flock flock)
      : platform(MemoryPlatform::Settings{.startMicros = 43200LL * 1000000,
                                          .pollMicros = 1000,
                                          .untilMicros = 3600LL * 1000000,
                                          .keys = {}}) {
    startUp(g, platform);
    const float now = platform.clockSeconds();
    Dog& d = g.dog;
    d.x = d.drawnX = 400;
    d.y = d.drawnY = 300;
    d.vx = 0.5f;
    d.vy = 0;
    for (std::size_t k = 0; k < g.sheep.size(); ++k) {
      Sheep& s = g.sheep[k];
      const double angle = 1.2566370614359172 * static_cast<double>(k) + 0.3;
      const double radius = flock == Flock::Fleeing ? 20 : 120;
      s.x = s.drawnX = static_cast<float>(400 + radius * std::cos(angle));
      s.y = s.drawnY = static_cast<float>(300 + radius * std::sin(angle));
      // Walking: a walk that has just begun. Resting: a fresh long rest, no walk.
      const bool walking = flock == Flock::Walking;
      s.restStart = now;
      s.restLength = walking ? 6 : 20;
      s.walkStart = walking ? now : 0;
      s.walkLength = walking ? 0.5f : 0;
      s.walkVX = walking ? 0.3125f : 0;
      s.walkVY = walking ? -0.1875f : 0;
    }
    dog = g.dog;
    sheep = g.sheep;
  }

  MemoryPlatform platform;
  GameState g;
  Dog dog;
  std::array<Sheep, 5> sheep;
};

// Whether one tick from the scene shows every sheep in the state wanted.
bool inState(TickScene& scene, Flock flock) {
  runTick(scene.g, scene.platform);
  for (std::size_t k = 0; k < scene.sheep.size(); ++k) {
    const Sheep& before = scene.sheep[k];
    const Sheep& after = scene.g.sheep[k];
    const bool moved = after.x != before.x || after.y != before.y;
    const bool walked = moved && after.walkVX == before.walkVX && after.walkVX != 0;
    const bool fled = moved && after.walkVX == 0 && after.restStart == before.restStart;
    if (flock == Flock::Walking && !walked) return false;
    if (flock == Flock::Fleeing && !fled) return false;
    if (flock == Flock::Resting && moved) return false;
  }
  return scene.g.dog.x != scene.dog.x;
}

void tick(benchmark::State& state, Flock flock) {
  TickScene scene(flock);
  if (!inState(scene, flock)) state.SkipWithError("the scene is not in the state wanted");
  for (auto _ : state) {
    scene.g.dog = scene.dog;
    scene.g.sheep = scene.sheep;
    runTick(scene.g, scene.platform);
    benchmark::DoNotOptimize(scene.g);
  }
  state.SetLabel("target < 2 us");
}

BENCHMARK_CAPTURE(tick, dog_moving_sheep_walking, Flock::Walking);
BENCHMARK_CAPTURE(tick, dog_moving_sheep_fleeing, Flock::Fleeing);
BENCHMARK_CAPTURE(tick, dog_moving_sheep_resting, Flock::Resting);

}  // namespace
}  // namespace herd
