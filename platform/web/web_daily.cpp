// The daily challenge's launch time of day for the page, from the same function as the
// window's --daily: web/daily.js asks it for the day it starts.
#include <emscripten.h>

#include "frontend/daily_start.h"

// Microseconds since midnight for the UTC day `days` after 1970-01-01; -1 for a day outside
// the calendar's years.
extern "C" EMSCRIPTEN_KEEPALIVE double herd_daily_launch_micros(int days) {
  const herd::Date date = herd::dateOfDay(days);
  if (date.year < herd::kFirstYear || date.year > herd::kLastYear) return -1;
  return static_cast<double>(herd::dailyLaunchMicros(date));
}
