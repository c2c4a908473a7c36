#include "machine/clock_model.h"

namespace herd {

namespace {

constexpr std::int64_t kRate = 1193180;  // counts in kDivisor microseconds
constexpr std::int64_t kDivisor = 65536LL * 1000000LL;

}  // namespace

std::int64_t clockCount(std::int64_t microsSinceMidnight) {
  return microsSinceMidnight * kRate / kDivisor;
}

std::int64_t firstMicrosOfCount(std::int64_t count) {
  // The smallest micros with micros * kRate >= count * kDivisor.
  return (count * kDivisor + kRate - 1) / kRate;
}

float clockReading(std::int64_t microsSinceMidnight) {
  const std::int64_t count = clockCount(microsSinceMidnight);
  const std::int64_t hundredths = (count * 6553600 + 596590) / kRate;
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::int64_t nextReadingChange(std::int64_t micros) {
  // The reading is a step function of time; a step is shorter than 60 ms, so the next change
  // lies within that and a binary search finds it to the microsecond.
  const float reading = clockReading(micros);
  std::int64_t lo = micros;          // same reading
  std::int64_t hi = micros + 60000;  // a later one
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (clockReading(mid) == reading) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

}  // namespace herd
