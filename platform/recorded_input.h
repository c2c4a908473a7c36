#pragma once
#include <cstdint>
#include <string>

#include "platform/input_in_front.h"
#include "replay/replay_recorder.h"

namespace herd {

// A front end's input with a recorder on it, as the window (with --record), the page and the
// tests keep one: every pass goes into the replay with the game's clock at that pass.
class RecordedInput : public InputInFront {
 public:
  RecordedInput(Input& input, std::int64_t launchMicrosOfDay)
      : InputInFront(input), recorder_(launchMicrosOfDay) {}

  std::string pollKey() override {
    std::string key = behind().pollKey();
    recorder_.pass(behind().readingMicrosOfDay(), key);
    return key;
  }

  const ReplayRecorder& recorder() const { return recorder_; }

 private:
  ReplayRecorder recorder_;
};

}  // namespace herd
