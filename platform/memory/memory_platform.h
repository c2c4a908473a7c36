#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/memory/script_input.h"
#include "platform/platform.h"

namespace herd {

// The in-memory platform: the machine with its screen in memory, and a script's input with
// virtual time (script_input.h). It shows nothing; the game's polls go to the script's input
// straight.
class MemoryPlatform : public Platform {
 public:
  using Settings = ScriptSettings;

  explicit MemoryPlatform(Settings settings) : Platform(input_), input_(std::move(settings)) {}

  // Queues a key at the present moment, behind those already due; a replay reads only its own.
  void typeKey(const std::string& text) { input_.typeKey(text); }

  std::int64_t polls() const { return input_.polls(); }
  std::int64_t elapsedMicros() const { return input_.elapsedMicros(); }
  std::optional<std::int64_t> nextPollMicros() const { return input_.nextPollMicros(); }
  std::optional<std::int64_t> pollAfterMicros() const { return input_.pollAfterMicros(); }

  const ScriptInput& input() const { return input_; }

 protected:
  ScriptInput& input() { return input_; }

 private:
  ScriptInput input_;
};

}  // namespace herd
