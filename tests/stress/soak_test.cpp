// Long random play under the invariants checker: many short sessions of every pace and start
// time, and one whole virtual day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "game/constants.h"
#include "game/game.h"
#include "game/tick.h"
#include "platform/memory/memory_platform.h"
#include "tests/heap_count.h"
#include "tests/stress/invariants.h"
#include "tests/stress/session.h"

namespace herd::stress {
namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr int kBlocks = 10;
constexpr int kSessionsPerBlock = 20;
constexpr std::int64_t kSessionTicks = 2000;

SessionLimits soakLimits() {
  SessionLimits limits;
  limits.minPollMicros = 100;
  limits.maxPollMicros = kSecond;
  limits.minTicks = kSessionTicks;
  limits.maxTicks = kSessionTicks;
  limits.endKeys = false;
  return limits;
}

std::vector<std::uint8_t> randomBytes(std::uint64_t seed, std::size_t n) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Sessions in blocks, so that ctest can run the blocks side by side.
class SoakSessions : public ::testing::TestWithParam<int> {};

TEST_P(SoakSessions, KeepEveryInvariantToTheClosingKey) {
  for (int i = 0; i < kSessionsPerBlock; ++i) {
    const auto seed = static_cast<std::uint64_t>(GetParam() * kSessionsPerBlock + i);
    const std::vector<std::uint8_t> bytes = randomBytes(seed, 4096);
    const Session s = decodeSession(bytes.data(), bytes.size(), soakLimits());
    const SessionResult r = playSession(s);
    const std::string what = "seed " + std::to_string(seed) + ": " + describe(s);
    EXPECT_TRUE(r.ok) << what << "\n" << r.violations;
    if (r.outcome.how == EndHow::Penned) continue;  // won before the closing key
    EXPECT_EQ(r.outcome.how, s.closeWithReport ? EndHow::Tilde : EndHow::Esc) << what;
    EXPECT_GE(r.ticks, kSessionTicks) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakSessions, ::testing::Range(0, kBlocks));

// Types random bursts of keys as the virtual time passes, for as long as the run lasts.
class LiveKeys : public GameObserver {
 public:
  LiveKeys(MemoryPlatform& platform, std::uint64_t seed, std::int64_t pollMicros)
      : platform_(platform), rng_(seed), unit_(pauseUnit(pollMicros)) {
    plan();
  }

  void ticked(const GameState&) override {
    if (platform_.elapsedMicros() < nextAt_) return;
    for (const std::string& k : burst_.keys) platform_.typeKey(k);
    plan();
  }

 private:
  void plan() {
    std::uint8_t bytes[64];
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng_());
    ByteReader in(bytes, sizeof bytes);
    burst_ = nextBurst(in, unit_, false);
    nextAt_ = platform_.elapsedMicros() + burst_.afterMicros;
  }

  MemoryPlatform& platform_;
  std::mt19937_64 rng_;
  std::int64_t unit_;
  KeyBurst burst_;
  std::int64_t nextAt_ = 0;
};

// Samples the live heap now and then, after a warm-up.
class HeapWatch : public GameObserver {
 public:
  void ticked(const GameState&) override {
    if (++ticks_ % 50000 != 0) return;
    const std::size_t now = test::liveHeapBytes();
    if (ticks_ == 50000) first_ = now;
    highest_ = std::max(highest_, now);
  }
  std::size_t first() const { return first_; }
  std::size_t growth() const { return highest_ - first_; }
  std::int64_t samples() const { return ticks_ / 50000; }

 private:
  std::int64_t ticks_ = 0;
  std::size_t first_ = 0;
  std::size_t highest_ = 0;
};

// Lets the herding player steer in every other hour.
class HerdingHours : public GameObserver {
 public:
  HerdingHours(const MemoryPlatform& platform, Herder& herder, std::int64_t hourOffset)
      : platform_(platform), herder_(herder), offset_(hourOffset) {}
  void ticked(const GameState&) override {
    herder_.pause((offset_ + platform_.elapsedMicros()) / (3600 * kSecond) % 2 == 1);
  }

 private:
  const MemoryPlatform& platform_;
  Herder& herder_;
  std::int64_t offset_;
};

// Answers the report of a won game. Once all five stand in the pen the next tick ends the game,
// and the z keys typed now outlast the polls the main loop makes until then.
class WinAnswer : public GameObserver {
 public:
  WinAnswer(MemoryPlatform& platform, std::int64_t pollMicros)
      : platform_(platform), count_(60000 / pollMicros + 4) {}
  void ticked(const GameState& g) override {
    if (countPenned(g) < SHEEP_COUNT) return;
    for (std::int64_t i = 0; i < count_; ++i) platform_.typeKey("z");
  }

 private:
  MemoryPlatform& platform_;
  std::int64_t count_;
};

// A whole virtual day of play from half an hour before midnight: random keys all day, a herding
// player every other hour, and a new game whenever one is won.
TEST(SoakDay, KeepsTheInvariantsAndFlatMemoryAllDayAcrossMidnight) {
  constexpr std::int64_t kDay = 86400 * kSecond;
  constexpr std::int64_t kStart = kDay - 1800 * kSecond;
  constexpr std::int64_t kPoll = 10000;
  std::mt19937_64 seeds(2024);
  HeapWatch heap;
  std::int64_t elapsed = 0, ticks = 0;
  int games = 0;
  while (elapsed < kDay) {
    MemoryPlatform::Settings settings;
    settings.startMicros = (kStart + elapsed) % kDay;
    settings.pollMicros = kPoll;
    settings.untilMicros = kDay - elapsed;
    MemoryPlatform platform(settings);
    GameState g;
    InvariantChecker checker(platform.screen(), {.fullScreenEvery = 4096});
    LiveKeys keys(platform, seeds(), kPoll);
    Herder herder(platform, static_cast<std::uint32_t>(seeds()));
    HerdingHours hours(platform, herder, elapsed);
    WinAnswer answer(platform, kPoll);
    ObserverList observers({&checker, &keys, &hours, &herder, &answer, &heap});

    const Outcome outcome = playGame(g, platform, &observers);
    checker.finished(outcome);
    ++games;
    EXPECT_TRUE(checker.ok()) << "game " << games << ":\n" << checker.summary();
    EXPECT_TRUE(outcome.how == EndHow::Until || outcome.how == EndHow::Penned)
        << "game " << games << " ended by " << static_cast<int>(outcome.how);
    ticks += checker.ticks();
    elapsed += platform.elapsedMicros();
    if (outcome.how != EndHow::Penned) break;
  }
  EXPECT_GE(elapsed, kDay);
  EXPECT_GT(ticks, 1500000);
  EXPECT_GE(heap.samples(), 30);
  EXPECT_GT(heap.first(), 0u) << "the heap is not being counted";
  EXPECT_LE(heap.growth(), 64u * 1024) << "the live heap grew during the day";
  std::printf("a day of %d game(s), %lld ticks\n", games, static_cast<long long>(ticks));
}

}  // namespace
}  // namespace herd::stress
