// The daily challenge's launch time: a fixed function of the UTC date, on a step of the clock,
// that a replay's `start` line carries exactly.
#include "frontend/daily_start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/game.h"
#include "machine/clock_model.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

// The LL suffix makes the product 64-bit: 86,400,000,000 microseconds would overflow a 32-bit int.
constexpr std::int64_t kDay = 86400LL * 1000000;

TEST(DailyDate, ParsesOnlyRealDaysWrittenInFull) {
  struct Case {
    const char* text;
    bool good;
  };
  // Being a real day is not enough: 1900-02-28 exists but is refused, as is 1969-12-31, for coming
  // before 1970. 2000 is a leap year and 2100 is not, by the 400 and 100 year rules.
  const Case cases[] = {
      {"2026-12-24", true},  {"1970-01-01", true},   {"9999-12-31", true},   {"2024-02-29", true},
      {"2000-02-29", true},  {"1900-02-28", false},  {"2026-02-29", false},  {"2100-02-29", false},
      {"2026-04-31", false}, {"2026-13-01", false},  {"2026-00-10", false},  {"2026-01-00", false},
      {"1969-12-31", false}, {"2026-1-05", false},   {"2026-01-5", false},   {"26-01-05", false},
      {"2026/01/05", false}, {"2026-01-05 ", false}, {" 2026-01-05", false}, {"", false},
      {"+026-01-05", false}, {"2026-01-0x", false},  {"2026-01x05", false},  {"2026x01-05", false},
      {"20260105", false},
  };
  for (const Case& c : cases) {
    const auto d = parseDate(c.text);
    EXPECT_EQ(d.has_value(), c.good) << c.text;
    // An accepted text must also come back unchanged, so a parse that mixed up two fields would
    // show here.
    if (d) {
      EXPECT_EQ(formatDate(*d), c.text);
    }
  }
}

TEST(DailyDate, DayNumbersAndDatesGoBothWaysOverTheWholeRange) {
  EXPECT_EQ(daysSinceEpoch({1970, 1, 1}), 0);
  // 30 years of 365 days are 10950, the leap days of 1972 to 1996 add 7, and January and February
  // 2000 add 31 + 29: 11017.
  EXPECT_EQ(daysSinceEpoch({2000, 3, 1}), 11017);
  const std::int64_t last = daysSinceEpoch({kLastYear, 12, 31});
  Date before = dateOfDay(0);
  for (std::int64_t n = 1; n <= last; ++n) {
    const Date d = dateOfDay(n);
    // ASSERT rather than EXPECT: a wrong conversion stops at its first bad day instead of
    // reporting a failure for each later one.
    ASSERT_EQ(daysSinceEpoch(d), n);
    // Each day follows the one before in the calendar.
    ASSERT_TRUE(d.day == before.day + 1 ||
                (d.day == 1 &&
                 (d.month == before.month + 1 || (d.month == 1 && d.year == before.year + 1))))
        << formatDate(before) << " then " << formatDate(d);
    ASSERT_TRUE(parseDate(formatDate(d))) << formatDate(d);
    before = d;
  }
}

TEST(DailyDate, UtcDateChangesAtUtcMidnight) {
  using namespace std::chrono;
  const sys_days christmasEve{year{2026} / 12 / 24};
  EXPECT_EQ(utcDate(christmasEve), (Date{2026, 12, 24}));
  // One microsecond before midnight belongs to the day before, so the time must be rounded down to
  // its day, not to the nearest.
  EXPECT_EQ(utcDate(christmasEve - microseconds(1)), (Date{2026, 12, 23}));
  EXPECT_EQ(utcDate(christmasEve + hours(24) - microseconds(1)), (Date{2026, 12, 24}));
}

TEST(DailyLaunch, IsTheFirstMicrosecondOfAClockCountWithinTheDay) {
  // A set keeps equal launches once, so its size is the number of distinct ones: above 3640 of
  // 3650 allows at most 9 repeats.
  std::set<std::int64_t> launches;
  const std::int64_t first = daysSinceEpoch({2026, 1, 1});
  for (std::int64_t n = first; n < first + 3650; ++n) {
    const std::int64_t m = dailyLaunchMicros(dateOfDay(n));
    ASSERT_GE(m, 0);
    ASSERT_LT(m, kDay);
    // Going to the clock count and back gives the earliest microsecond of that count, so a launch
    // later within its step would come back smaller and fail.
    ASSERT_EQ(firstMicrosOfCount(clockCount(m)), m);
    launches.insert(m);
  }
  // Ten years of days: the hash spreads them (a handful of equal ones at most).
  EXPECT_GT(launches.size(), 3640u);
}

TEST(DailyLaunch, IsFixedForAGivenDate) {
  // Every daily board ever played depends on these: the function must never change.
  struct Case {
    Date date;
    const char* start;
  };
  // The starts are seconds with six decimals, so a shift of one microsecond shows: 65802.828047 is
  // 18:16:42 and 828047 microseconds.
  const Case cases[] = {
      {{2026, 12, 24}, "65802.828047"},
      {{1970, 1, 1}, "42623.446025"},
      {{2027, 1, 1}, "74382.794268"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatStartSeconds(dailyLaunchMicros(c.date)), c.start) << formatDate(c.date);
}

TEST(DailyLaunch, AReplayStartLineCarriesItExactly) {
  for (const Date d : {Date{2026, 12, 24}, Date{2031, 7, 9}, Date{2100, 3, 1}}) {
    const std::int64_t launch = dailyLaunchMicros(d);
    // The launch goes through decimal text and back, so rounding in either the formatting or the
    // parsing would break the equality below.
    const auto settings =
        parseScript("replay 1\nstart " + formatStartSeconds(launch) + "\npass 40 ~ 4 z\n");
    EXPECT_EQ(settings.startMicros, launch) << formatDate(d);
  }
}

TEST(DailyLaunch, HerdSimPrintsTheDaysStartAndRefusesBadDates) {
  const test::SimResult good = test::runSim("--daily 2026-12-24");
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.out, formatStartSeconds(dailyLaunchMicros({2026, 12, 24})) + "\n");
  // In turn: a day that does not exist, a missing date, and an argument too many. Standard output
  // must stay empty, so a caller that captures it never takes an error for a start time.
  for (const char* bad : {"--daily 2026-02-30", "--daily", "--daily 2026-12-24 x.herd"}) {
    const test::SimResult r = test::runSim(bad);
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find("herd-sim: "), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace herd
