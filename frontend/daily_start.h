#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace herd {

// A day of the calendar, in UTC.
struct Date {
  int year = 1970, month = 1, day = 1;
  bool operator==(const Date&) const = default;
};

// The first and last years a date may name.
inline constexpr int kFirstYear = 1970, kLastYear = 9999;

// A date written YYYY-MM-DD (exactly ten characters, a day the calendar has, years 1970 to
// 9999); nothing for anything else.
std::optional<Date> parseDate(std::string_view text);
// The date as YYYY-MM-DD.
std::string formatDate(const Date& date);
// Days since 1970-01-01; and back.
std::int64_t daysSinceEpoch(const Date& date);
Date dateOfDay(std::int64_t days);
// The UTC date at a moment of the system clock.
Date utcDate(std::chrono::system_clock::time_point when);

// The daily challenge's launch time of day, in microseconds since midnight: the same for
// everyone on that date, and so the same start-up. It is the first microsecond of one of the
// counts of the 18.2 Hz clock in a day, chosen by a hash of the date:
//   count = splitmix64(days since 1970-01-01) mod (the number of counts from 0 to 86400 s)
//   launch = the first microsecond at which the clock's counter shows that count.
std::int64_t dailyLaunchMicros(const Date& date);

// Microseconds since midnight as seconds with six decimals ("40000.123456"), as a replay's
// `start` line has them.
std::string formatStartSeconds(std::int64_t micros);

}  // namespace herd
