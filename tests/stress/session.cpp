/*
 * Turns raw bytes into a game session and plays it on an in-memory platform under the invariants
 * checker. decodeSession settles start time, pace and length first, makes keys of the remaining
 * bytes through nextBurst, and last derives a time limit from all of these. playSession then runs
 * the game with three observers: the checker, the Closer, which ends the session by key, and the
 * Herder, which steers by the game state.
 */
#include "tests/stress/session.h"

#include <algorithm>
#include <cmath>

#include "game/constants.h"
#include "machine/keys.h"

namespace herd::stress {

namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kDay = 86400 * kSecond;
// A clock step is at most 6 hundredths; a tick runs at most once per poll.
constexpr std::int64_t kLongestTick = 60000;

// The pace grows by equal factors, not equal steps, so that fast polls get their share of the 256
// values. From 1 to 2000000, b = 0 gives 1, 128 about 1455 and 255 the maximum.
std::int64_t pollPace(std::uint8_t b, const SessionLimits& limits) {
  const double span = static_cast<double>(limits.maxPollMicros) / limits.minPollMicros;
  const double pace = limits.minPollMicros * std::pow(span, b / 255.0);
  return std::clamp(static_cast<std::int64_t>(std::llround(pace)), limits.minPollMicros,
                    limits.maxPollMicros);
}

std::int64_t startTime(std::uint8_t mode, std::uint32_t w) {
  switch (mode & 3) {
    case 1:
      return kDay - 1 - static_cast<std::int64_t>(w % (180 * kSecond));  // to midnight
    case 2:
      return static_cast<std::int64_t>(w % (60 * kSecond));  // just after it
    case 3:
      return static_cast<std::int64_t>(w % 8640000) * 10000;  // on a hundredth
    default:
      return static_cast<std::int64_t>(w) * 20 % kDay;
  }
}

}  // namespace

std::uint32_t ByteReader::word() {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w = w << 8 | byte();
  return w;
}

std::int64_t pauseUnit(std::int64_t pollMicros) {
  return std::max<std::int64_t>(50, pollMicros / 512);
}

KeyBurst nextBurst(ByteReader& in, std::int64_t pauseUnitMicros, bool endKeys) {
  static const char kSteering[] = "IJKLijkl";
  KeyBurst burst;
  // Three bytes a burst: the pause (mostly short, now and then long), what comes, and a value.
  const std::int64_t pause = in.byte();
  // Squaring keeps most pauses short: a byte of 10 gives 100 units, 255 gives 65025.
  burst.afterMicros = pause * pause * pauseUnitMicros;
  const std::uint8_t op = in.byte();
  const std::uint8_t value = in.byte();
  const std::string steer(1, kSteering[(op >> 3) & 7]);
  switch (op & 7) {
    case 0:
    case 1:
      burst.keys.assign(1 + value % 8, steer);
      break;
    case 2:
      burst.keys.push_back(" ");
      break;
    case 3: {
      const char c = static_cast<char>(' ' + value % 95);
      // A key left out still leaves its pause: the burst is empty but takes time.
      if (endKeys || c != '~') burst.keys.emplace_back(1, c);
      break;
    }
    case 4:
      burst.keys.push_back(scanKey(value));
      break;
    case 5: {
      const char c = static_cast<char>(value);
      if (endKeys || (c != kEscKey && c != '~')) burst.keys.emplace_back(1, c);
      break;
    }
    case 6:
      if (op & 0x40) {  // a very fast dog
        burst.keys.assign(32 + value, steer);
      } else {
        burst.keys.push_back(" ");
      }
      break;
    default:  // a player mashing steering keys: two bits a key
      // A value of 228 (binary 11100100) types I, J, K, L, lowest bits first; bit 6 of op makes
      // them lower case.
      for (int n = 0; n < 4; ++n)
        burst.keys.emplace_back(1, kSteering[(value >> (2 * n) & 3) + (op >> 6 & 1) * 4]);
      break;
  }
  return burst;
}

SessionLimits fuzzLimits() {
  SessionLimits limits;
  limits.minPollMicros = 1;
  limits.maxPollMicros = 2 * kSecond;
  limits.maxPolls = 100000;
  limits.minTicks = 16;
  limits.maxTicks = 2000;
  limits.endKeys = true;
  return limits;
}

// The reads define the input format: one byte of flags, four for the start, one for the pace, two
// for the ticks, then three a burst. Another order would change what saved inputs mean.
Session decodeSession(const std::uint8_t* data, std::size_t size, const SessionLimits& limits) {
  ByteReader in(data, size);
  Session s;
  const std::uint8_t flags = in.byte();
  s.settings.startMicros = startTime(flags, in.word());
  s.closeWithReport = (flags & 4) != 0;
  s.herding = (flags & 8) != 0;
  s.herdSeed = flags;
  s.settings.pollMicros = pollPace(in.byte(), limits);
  const std::int64_t span = limits.maxTicks - limits.minTicks;
  const std::uint32_t pick = static_cast<std::uint32_t>(in.byte()) << 8 | in.byte();
  // Both ends are included: with 16 to 2000 ticks, a pick of 5000 gives 16 + 5000 % 1985 = 1046.
  s.ticks = limits.minTicks + (span > 0 ? pick % (span + 1) : 0);
  s.herdSeed = s.herdSeed << 16 | pick;

  // Time for the ticks at any pace; the keys come later, as they leave time for the closing keys.
  const std::int64_t pace = s.settings.pollMicros;
  const std::int64_t perTick = std::max(kLongestTick, pace);
  const std::int64_t forTicks = (s.ticks + 2) * perTick;

  std::int64_t now = 0;
  const std::int64_t unit = pauseUnit(pace);
  // The limits are tested between bursts, so the last burst may pass maxKeys by up to 286 keys or
  // land after forTicks.
  while (!in.done() && s.settings.keys.size() < limits.maxKeys && now <= forTicks) {
    const KeyBurst burst = nextBurst(in, unit, limits.endKeys);
    now += burst.afterMicros;
    for (const std::string& k : burst.keys) s.settings.keys.push_back({now, k});
  }

  // Each waiting key takes a poll, so even a queue that never emptied lets the closing keys
  // through in time.
  const auto keys = static_cast<std::int64_t>(s.settings.keys.size()) +
                    (s.herding ? Herder::mostKeys(s.ticks) : 0);
  s.settings.untilMicros = forTicks + (keys + 10) * pace + kSecond;
  // The cap on polls wins over the closing keys: at a pace of 1 microsecond, 100000 polls end the
  // session after a tenth of a second.
  if (limits.maxPolls > 0)
    s.settings.untilMicros = std::min(s.settings.untilMicros, limits.maxPolls * pace);
  return s;
}

void ObserverList::started(const GameState& g) {
  for (GameObserver* o : observers_) o->started(g);
}

void ObserverList::ticked(const GameState& g) {
  for (GameObserver* o : observers_) o->ticked(g);
}

void ObserverList::keyRead(const GameState& g, const std::string& key) {
  for (GameObserver* o : observers_) o->keyRead(g, key);
}

void Closer::ticked(const GameState&) {
  if (++seen_ != ticks_) return;
  if (withReport_) {
    platform_.typeKey("~");
    platform_.typeKey("z");
  } else {
    platform_.typeKey(std::string(1, kEscKey));
  }
}

// A xorshift generator: a state of 0 would stay 0, so the constructor sets the lowest bit of the
// seed.
std::uint32_t Herder::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

void Herder::ticked(const GameState& g) {
  if (paused_ || ++ticks_ % 3 != 0) return;
  // True at ticks 3, 123, 243 and so on, so the first turn sets a target before using it.
  if (ticks_ % 120 == 3) {
    sheep_ = next() % g.sheep.size();
    const float along = static_cast<float>(next() % 61);
    switch (next() % 3) {
      case 0:
        wallX_ = PEN_LEFT + along, wallY_ = PEN_TOP;
        break;
      case 1:
        wallX_ = PEN_LEFT, wallY_ = PEN_TOP + along * 40 / 60;
        break;
      default:
        wallX_ = PEN_LEFT + along, wallY_ = PEN_BOTTOM;
        break;
    }
  }
  const Sheep& s = g.sheep[sheep_];
  const double awayX = s.x - wallX_, awayY = s.y - wallY_;
  // The floor of 1 prevents a division by zero when the sheep stands on the wall point.
  const double away = std::max(1.0, std::hypot(awayX, awayY));
  const double aimX = s.x + awayX / away * 12 - g.dog.x;
  const double aimY = s.y + awayY / away * 12 - g.dog.y;
  // A speed towards the aim, at most 3 pixels a tick, in half-pixel steps.
  const auto wanted = [](double offset) {
    // An offset of 5 pixels gives round(2.5) / 2 = 1.5; one under 1 pixel gives 0.
    return std::clamp(std::round(offset / 4 * 2) / 2, -3.0, 3.0);
  };
  // read_ counts the keys the game reads, whoever typed them, not only the herder's own.
  if (read_ < readyAt_) return;
  int typed = 0;
  const auto steer = [&](double speed, double want, const char* less, const char* more) {
    // At most two keys an axis, so four a turn: mostKeys counts on this, and decodeSession allows
    // time by it. From 0 towards 3 it types two keys and leaves the rest to later turns.
    for (int n = 0; n < 2 && speed != want; ++n, ++typed) {
      platform_.typeKey(speed < want ? more : less);
      speed += speed < want ? 0.5 : -0.5;
    }
  };
  steer(g.dog.vx, wanted(aimX), "J", "L");
  steer(g.dog.vy, wanted(aimY), "I", "K");
  readyAt_ = read_ + typed;
}

SessionResult playSession(const Session& session, CheckOptions options) {
  MemoryPlatform platform(session.settings);
  GameState g;
  InvariantChecker checker(platform.screen(), options);
  Closer closer(platform, session.ticks, session.closeWithReport);
  Herder herder(platform, session.herdSeed);
  herder.pause(!session.herding);
  // The list holds plain pointers, so the observers must outlive playGame. The checker comes first
  // and sees each tick before the others type.
  ObserverList observers({&checker, &closer, &herder});
  SessionResult r;
  r.outcome = playGame(g, platform, &observers);
  checker.finished(r.outcome);
  r.ticks = checker.ticks();
  r.ok = checker.ok();
  r.violations = checker.summary();
  return r;
}

std::string describe(const Session& s) {
  return "start " + std::to_string(s.settings.startMicros) + " us, poll " +
         std::to_string(s.settings.pollMicros) + " us, until " +
         std::to_string(s.settings.untilMicros) + " us, " + std::to_string(s.ticks) + " ticks, " +
         std::to_string(s.settings.keys.size()) + " keys, closed by " +
         (s.closeWithReport ? "~ and z" : "Esc") + (s.herding ? ", herding" : "");
}

}  // namespace herd::stress
