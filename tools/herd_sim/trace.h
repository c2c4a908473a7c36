#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/observer.h"
#include "platform/memory/memory_platform.h"

namespace herd {

// The shortest decimal that reads back as v, in the form std::to_chars gives it, for a library
// without floating-point to_chars; NaN and infinities are not handled.
void appendShortestByPrintf(std::string& out, float v);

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
  void beginEvent(const char* name);
  void appendCount(const char* name, std::int64_t v);
  void field(const char* name, float v);
  void writeState(const GameState& g);
  void endEvent();

  struct CachedNumber {
    bool valid = false;
    std::uint32_t bits = 0;
    std::string text;
  };

  std::ostream& out_;
  std::string line_;                   // the event being written, reused from one to the next
  std::vector<CachedNumber> numbers_;  // the state's numbers as last written, in field order
  std::size_t nextNumber_ = 0;
  const MemoryPlatform& platform_;
  std::int64_t ticks_ = 0;
};

}  // namespace herd
