#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "replay/pass_stream.h"

namespace herd {

// A key that joins the keyboard queue at a moment of virtual time.
struct TimedKey {
  std::int64_t atMicros;
  std::string text;
};

// What a script or replay plays.
struct ScriptSettings {
  std::int64_t startMicros = 43200LL * 1000000;  // time of day at launch
  std::int64_t pollMicros = 1000;                // virtual time per poll
  std::int64_t untilMicros = 3600LL * 1000000;   // a poll past this ends the run
  std::vector<TimedKey> keys;                    // in any order
  bool replay = false;                           // the polls are `passes`, not the above
  PassTokens passes = nullptr;                   // a replay's polls
};

// The input of a script, with virtual time: a scripted keyboard and the clock. Time passes only
// at keyboard polls: the p-th poll sets the elapsed time to p times the poll step. A replay
// instead gives every poll its moment and its key, and the run ends (as at `until`) when its
// polls are done. The in-memory platform plays it, and the viewers of replays pace it.
class ScriptInput : public Input {
 public:
  explicit ScriptInput(ScriptSettings settings);

  // Ends the run (EndHow::Until) instead of a poll that would pass the limit.
  std::string pollKey() override;
  float clockSeconds() override;
  std::int64_t readingMicrosOfDay() const override { return settings_.startMicros + elapsed_; }

  // Queues a key at the present moment, behind those already due; a replay reads only its own.
  void typeKey(const std::string& text);

  std::int64_t startMicros() const { return settings_.startMicros; }
  std::int64_t polls() const { return polls_; }
  std::int64_t elapsedMicros() const { return elapsed_; }

  // When the next poll comes, in micros since launch, for a player that paces a replay in real
  // time; nothing when the run ends at the next poll. Ordinary scripts poll at a steady pace.
  std::optional<std::int64_t> nextPollMicros() const;
  // When the next poll would come were there no `until`; nothing when a replay's polls are done.
  std::optional<std::int64_t> pollAfterMicros() const;

 private:
  ScriptSettings settings_;
  std::deque<TimedKey> queue_;
  std::int64_t polls_ = 0;
  std::int64_t elapsed_ = 0;
  std::optional<PassCursor> replay_;
};

}  // namespace herd
