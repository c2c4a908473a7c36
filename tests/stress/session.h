#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"
#include "platform/memory/memory_platform.h"
#include "tests/stress/invariants.h"

namespace herd::stress {

// Reads an input front to back; past its end every read gives 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word();
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Keys that arrive together after a pause.
struct KeyBurst {
  std::int64_t afterMicros = 0;
  std::vector<std::string> keys;
};

// One burst of play from the input: a steering letter pressed up to hundreds of times, Space,
// any printable character, a key without a character code, or any single byte, after a pause
// of up to 65025 units. Without endKeys, Esc and "~" are left out so that the play goes on.
KeyBurst nextBurst(ByteReader& in, std::int64_t pauseUnitMicros, bool endKeys);

// The pause unit for a poll pace: slow polls get fewer keys, so that the queue keeps up.
std::int64_t pauseUnit(std::int64_t pollMicros);

struct SessionLimits {
  std::int64_t minPollMicros = 1;
  std::int64_t maxPollMicros = 2000000;
  std::int64_t maxPolls = 0;  // 0: no limit
  std::int64_t minTicks = 16;
  std::int64_t maxTicks = 2000;
  bool endKeys = true;
  std::size_t maxKeys = 20000;
};

// The limits of the fuzz target; its saved inputs replay with these.
SessionLimits fuzzLimits();

struct Session {
  MemoryPlatform::Settings settings;
  // After this many ticks the player presses Esc, or "~" and then "z".
  std::int64_t ticks = 0;
  bool closeWithReport = false;
  // Whether a herding player steers besides the keys.
  bool herding = false;
  std::uint32_t herdSeed = 0;
};

// A whole session from an input: a start time (anywhere in the day, or just before or after
// midnight), a poll pace, how the session closes, the number of ticks and the keys.
Session decodeSession(const std::uint8_t* data, std::size_t size, const SessionLimits& limits);

// Hands every event to each of a few observers in turn.
class ObserverList : public GameObserver {
 public:
  explicit ObserverList(std::vector<GameObserver*> observers) : observers_(std::move(observers)) {}
  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void keyRead(const GameState& g, const std::string& key) override;

 private:
  std::vector<GameObserver*> observers_;
};

// Presses the closing keys once the session has had its ticks.
class Closer : public GameObserver {
 public:
  Closer(MemoryPlatform& platform, std::int64_t ticks, bool withReport)
      : platform_(platform), ticks_(ticks), withReport_(withReport) {}
  void ticked(const GameState&) override;

 private:
  MemoryPlatform& platform_;
  std::int64_t ticks_;
  bool withReport_;
  std::int64_t seen_ = 0;
};

// Steers the dog as a player herding at the pen would: from behind a sheep, on the far side
// from a point of a wall, so that the sheep runs at that wall; a new sheep and point every few
// seconds. Keeps the flee steps and the wall push-outs busy, which random keys seldom reach.
class Herder : public GameObserver {
 public:
  Herder(MemoryPlatform& platform, std::uint32_t seed) : platform_(platform), state_(seed | 1) {}
  void ticked(const GameState& g) override;
  void keyRead(const GameState&, const std::string&) override { ++read_; }
  void pause(bool paused) { paused_ = paused; }

  // The most keys it types in a session of so many ticks.
  static std::int64_t mostKeys(std::int64_t ticks) { return 4 * (ticks / 3 + 1); }

 private:
  std::uint32_t next();
  MemoryPlatform& platform_;
  std::uint32_t state_;
  std::int64_t ticks_ = 0;
  std::size_t sheep_ = 0;
  float wallX_ = 0, wallY_ = 0;
  bool paused_ = false;
  // Keys read so far, and the count to wait for: the queue is not flooded at a slow pace.
  std::int64_t read_ = 0;
  std::int64_t readyAt_ = 0;
};

struct SessionResult {
  Outcome outcome;
  std::int64_t ticks = 0;
  bool ok = false;
  std::string violations;
};

// Plays a session on the in-memory platform under the invariants checker.
SessionResult playSession(const Session& session, CheckOptions options = {});

std::string describe(const Session& session);

}  // namespace herd::stress
