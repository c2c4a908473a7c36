/*
 * Turns microseconds since midnight into seconds: whole ticks of 65536/1193180 s are counted, then
 * rounded to the nearest hundredth.
 */
#include "platform/clock_model.h"

namespace herd {

float clockReading(std::int64_t microsSinceMidnight) {
  constexpr std::int64_t kRate = 1193180;
  const std::int64_t count = microsSinceMidnight * kRate / (65536LL * 1000000LL);
  const std::int64_t hundredths = (count * 6553600 + 596590) / kRate;
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

}  // namespace herd
