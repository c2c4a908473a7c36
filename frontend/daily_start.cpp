/*
 * Converts between calendar dates and day numbers counted from 1970-01-01, and derives from a day
 * number the time of day at which that date's game launches. Nothing is stored: the launch is
 * computed from the date alone, so separate programs agree on it as long as they share this
 * arithmetic and the clock model.
 */
#include "frontend/daily_start.h"

#include "machine/clock_model.h"
#include "machine/decimal.h"

namespace herd {

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000;

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Spreads neighbouring day numbers over the whole 64-bit range. The unsigned overflow is intended,
// and a change to any constant would move the daily launches.
std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::optional<Date> parseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t length) {
    int n = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  const Date d{number(0, 4), number(5, 2), number(8, 2)};
  // A non-digit made its number -1, which the month and day ranges refuse. The month is checked
  // before daysInMonth uses it as an index.
  if (d.year < kFirstYear || d.year > kLastYear || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > daysInMonth(d.year, d.month))
    return std::nullopt;
  return d;
}

std::string formatDate(const Date& date) {
  return decimal(date.year, 4) + "-" + decimal(date.month, 2) + "-" + decimal(date.day, 2);
}

std::int64_t daysSinceEpoch(const Date& date) {
  // Days from the civil calendar, counted in eras of 400 years from 0000-03-01.
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = y / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // Counting from March puts the leap day last in the year, so it shifts no other month.
  // 1970-01-01 is year 1969 here: era 4, year 369, day 306, and the sum comes to 0.
  const std::int64_t dayOfYear =
      (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

Date dateOfDay(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // The corrections take out the leap days before dividing. On an era's last day, 146096, they
  // leave 145999 and so year 399, where a plain division by 365 would give 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

Date utcDate(std::chrono::system_clock::time_point when) {
  // Floor, unlike a truncating cast, also puts times before 1970 in the day they belong to.
  const auto days = std::chrono::floor<std::chrono::days>(when).time_since_epoch().count();
  return dateOfDay(days);
}

std::int64_t dailyLaunchMicros(const Date& date) {
  // The last microsecond's count plus one is the number of counts in a day, so the remainder below
  // always picks one within it.
  const std::int64_t countsPerDay = clockCount(kMicrosPerDay - 1) + 1;
  const auto hash = splitmix64(static_cast<std::uint64_t>(daysSinceEpoch(date)));
  return firstMicrosOfCount(
      static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(countsPerDay)));
}

std::string formatStartSeconds(std::int64_t micros) {
  return decimal(micros / 1000000) + "." + decimal(micros % 1000000, 6);
}

}  // namespace herd
