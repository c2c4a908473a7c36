#pragma once
#include <cstdint>

namespace herd {

// Windows' monotonic clock, QueryPerformanceCounter, in microseconds since some moment of
// its own (the system's start); it never goes back, and setting the time of day does not
// move it.
std::int64_t performanceCounterMicros();

}  // namespace herd
