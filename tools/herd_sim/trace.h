#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"
#include "platform/memory_platform.h"

namespace herd {

// Writes what a scripted game did as JSON Lines: start, every tick that returned, every key the
// main loop read, and the end.
class TraceWriter : public GameObserver {
 public:
  TraceWriter(std::ostream& out, const MemoryPlatform& platform);

  void started(const GameState& g) override;
  void ticked(const GameState& g) override;
  void keyRead(const GameState& g, const std::string& key) override;
  void ended(const Outcome& outcome, const std::vector<std::string>& text);

  std::int64_t ticks() const { return ticks_; }

 private:
  void writeState(const GameState& g);

  std::ostream& out_;
  const MemoryPlatform& platform_;
  std::int64_t ticks_ = 0;
};

const char* endName(EndHow how);
// A single in its shortest form that reads back as the same value.
std::string shortest(float v);
std::string jsonString(const std::string& s);

}  // namespace herd
