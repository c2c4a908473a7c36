#pragma once
#include <cstdint>
#include <string>

#include "platform/memory/memory_platform.h"
#include "platform/recorded_input.h"

namespace herd {

// The in-memory platform with a recorder on its input, as the window and the page keep one:
// every poll goes into the replay with the game's clock at that poll.
class RecordingPlatform : public MemoryPlatform {
 public:
  explicit RecordingPlatform(Settings settings)
      : MemoryPlatform(settings), recorded_(input(), settings.startMicros) {
    takeInputFrom(recorded_);
  }

  const ReplayRecorder& recorder() const { return recorded_.recorder(); }

 private:
  RecordedInput recorded_;
};

// A trace without its poll numbers: a replay keeps only the polls that matter to the game, so
// it counts fewer of them; every other field of a replayed game's trace is the same.
inline std::string withoutPolls(const std::string& trace) {
  std::string out;
  out.reserve(trace.size());
  const std::string key = ",\"poll\":";
  std::size_t at = 0;
  for (std::size_t hit; (hit = trace.find(key, at)) != std::string::npos;) {
    out.append(trace, at, hit - at);
    at = hit + key.size();
    while (at < trace.size() && trace[at] >= '0' && trace[at] <= '9') ++at;
  }
  out.append(trace, at, std::string::npos);
  return out;
}

}  // namespace herd
