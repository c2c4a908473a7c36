#include "platform/windows/performance_counter.h"

#include <windows.h>

namespace herd {

std::int64_t performanceCounterMicros() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  // In two parts, so that a counter at 10 MHz running for years does not overflow.
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

}  // namespace herd
