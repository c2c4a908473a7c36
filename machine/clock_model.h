#pragma once
#include <cstdint>

namespace herd {

// The time-of-day clock: a counter at 1193180 / 65536 Hz read in hundredths of a second, so
// that it steps by 5 or 6 hundredths about 18.2 times a second. It does not wrap at midnight:
// within one run the reading keeps counting past 86400 seconds.
float clockReading(std::int64_t microsSinceMidnight);

// The first microsecond after `micros` at which the reading changes.
std::int64_t nextReadingChange(std::int64_t micros);

// The counter behind the reading: how many counts have passed by `microsSinceMidnight`. The
// reading steps only when the count does.
std::int64_t clockCount(std::int64_t microsSinceMidnight);

// The first microsecond at which the counter shows `count`.
std::int64_t firstMicrosOfCount(std::int64_t count);

}  // namespace herd
