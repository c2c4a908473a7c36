#pragma once
#include <chrono>
#include <cmath>
#include <cstdint>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#elif defined(_WIN32)
#include "platform/windows/performance_counter.h"
#endif

namespace herd {

// A front end's "now": microseconds on a steady clock since the launch, the moment this was
// made. The launch clock takes its moments from here.
class SinceLaunch {
 public:
#ifdef __EMSCRIPTEN__
  // The page reads the browser's own clock: the standard library's would bring its error
  // reporting (some 10 KB) into the page's module.
  SinceLaunch() : launchMillis_(emscripten_get_now()) {}

  std::int64_t micros() const {
    return static_cast<std::int64_t>(std::floor((emscripten_get_now() - launchMillis_) * 1000.0));
  }

 private:
  double launchMillis_;
#elif defined(_WIN32)
  // Windows' own monotonic counter.
  SinceLaunch() : launchMicros_(performanceCounterMicros()) {}

  std::int64_t micros() const {
    return performanceCounterMicros() - launchMicros_;
  }

 private:
  std::int64_t launchMicros_;
#else
  SinceLaunch() : launch_(std::chrono::steady_clock::now()) {}

  std::int64_t micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 launch_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point launch_;
#endif
};

}  // namespace herd
