#pragma once
#include <cstdint>
#include <string>

#include "platform/input.h"
#include "replay/replay_recorder.h"

namespace herd {

// A front end's input with a recorder on it, as the window (with --record), the page and the
// tests keep one: every pass goes into the replay with the game's clock at that pass.
class RecordedInput : public Input {
 public:
  RecordedInput(Input& input, std::int64_t launchMicrosOfDay)
      : input_(input), recorder_(launchMicrosOfDay) {}

  std::string pollKey() override {
    std::string key = input_.pollKey();
    recorder_.pass(input_.readingMicrosOfDay(), key);
    return key;
  }
  float clockSeconds() override { return input_.clockSeconds(); }
  std::int64_t readingMicrosOfDay() const override { return input_.readingMicrosOfDay(); }

  const ReplayRecorder& recorder() const { return recorder_; }

 private:
  Input& input_;
  ReplayRecorder recorder_;
};

}  // namespace herd
