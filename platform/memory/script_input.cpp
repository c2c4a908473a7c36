/*
 * Plays a script's or a replay's keys in virtual time, which moves only when pollKey is called. A
 * script's poll takes the next multiple of the poll step and at most one due key from a queue kept
 * in time order; a replay's poll takes its moment and key from the pass cursor. Either ends by
 * throwing RunEnd, before the poll is counted.
 */
#include "platform/memory/script_input.h"

#include "platform/run_end.h"

#include <algorithm>

#include "machine/clock_model.h"

namespace herd {

ScriptInput::ScriptInput(ScriptSettings settings) : settings_(std::move(settings)) {
  std::vector<TimedKey> keys = settings_.keys;
  // Stable, so keys set for the same moment keep their order in the script.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.atMicros < b.atMicros; });
  queue_.assign(keys.begin(), keys.end());
  if (settings_.replay) replay_.emplace(settings_.passes, settings_.startMicros);
}

std::optional<std::int64_t> ScriptInput::pollAfterMicros() const {
  if (replay_) return replay_->nextMicros();
  return (polls_ + 1) * settings_.pollMicros;
}

std::optional<std::int64_t> ScriptInput::nextPollMicros() const {
  const std::optional<std::int64_t> next = pollAfterMicros();
  if (!next || *next > settings_.untilMicros) return std::nullopt;
  return next;
}

std::string ScriptInput::pollKey() {
  if (replay_) {
    const std::optional<std::int64_t> next = nextPollMicros();
    if (!next) throw RunEnd{EndHow::Until, ""};
    ++polls_;
    PassCursor::Poll poll = replay_->take();
    elapsed_ = poll.micros;
    return std::move(poll.key);
  }
  const std::int64_t next = (polls_ + 1) * settings_.pollMicros;
  if (next > settings_.untilMicros) throw RunEnd{EndHow::Until, ""};
  ++polls_;
  elapsed_ = next;
  // With a step of 1000, a key at 1500 arrives on the second poll, at 2000.
  if (queue_.empty() || queue_.front().atMicros > elapsed_) return "";
  std::string key = std::move(queue_.front().text);
  queue_.pop_front();
  return key;
}

float ScriptInput::clockSeconds() {
  return clockReading(settings_.startMicros + elapsed_);
}

void ScriptInput::typeKey(const std::string& text) {
  // Keys due now or earlier stay ahead of it; later ones stay behind.
  auto at = std::find_if(queue_.begin(), queue_.end(),
                         [&](const TimedKey& k) { return k.atMicros > elapsed_; });
  queue_.insert(at, TimedKey{elapsed_, text});
}

}  // namespace herd
