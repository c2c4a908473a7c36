// The board's rules apart from the network and the store: names, keys, boards' days, the rate
// limit, clients' addresses behind proxies, caching, the verification gate and the server's
// verdict on runs; and what the store answers when its database fails after a commit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_name.h"
#include "board/client_address.h"
#include "board/http_caching.h"
#include "board/player_key.h"
#include "board/player_name.h"
#include "board/rate_limit.h"
#include "board/sql_store.h"
#include "board/sqlite_connection.h"
#include "board/verify_gate.h"
#include "board/verify_run.h"
#include "frontend/daily_start.h"
#include "game/game.h"
#include "platform/memory/script_reader.h"
#include "tests/board/penned_run.h"
#include "tests/recording_platform.h"

namespace herd::board {
namespace {

// Checks the board's rules by calling them directly, mostly as tables of inputs and expected
// answers walked by one loop. The day, rate-limit and caching rules are handed their time as an
// argument, so their cases do not depend on the clock. The store test puts a connection that fails
// on demand in front of a temporary SQLite file, and the gate tests use real threads. The last
// tests pass whole scripts to verifyRun, with pennedRun supplying a winning one for a given start.
TEST(PlayerName, TakesLettersOfAnyScriptAndStoresNfc) {
  struct Case {
    std::string in;
    std::string out;  // empty: refused
  };
  // Some literals are split, as in "\xcc\x88" "a", because a hex escape swallows every hex digit
  // after it: unsplit, \x88a would be a single escape. The name with a zero byte states its
  // length, since construction from a plain literal would stop at that byte.
  const Case cases[] = {
      {"Ann", "Ann"},
      {"Jean-Luc_2.0", "Jean-Luc_2.0"},
      {"Mary Ann", "Mary Ann"},
      {"\xce\x9d\xce\xb9\xce\xba\xce\xae", "\xce\x9d\xce\xb9\xce\xba\xce\xae"},  // Greek
      {"\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xb1\xb1\xe7\x94\xb0"},                  // Han
      {"\xd9\x85\xd8\xad\xd9\x85\xd8\xaf", "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf"},  // Arabic
      {"\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80",
       "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80"},  // Devanagari
      {"Zoe\xcc\x88", "Zo\xc3\xab"},             // e + combining diaeresis composes to one letter
      {"\xd9\xa3\xd9\xa4", "\xd9\xa3\xd9\xa4"},  // Arabic-Indic digits
      {std::string(20, 'a'), std::string(20, 'a')},
      // 20 letters that take 21 code points before NFC, 20 after.
      {std::string(19, 'a') + "e\xcc\x81", std::string(19, 'a') + "\xc3\xa9"},
      {std::string(21, 'a'), ""},
      {"", ""},
      {" Ann", ""},
      {"Ann ", ""},
      {"   ", ""},
      {"a\tb", ""},
      {"a\nb", ""},
      {"<b>x</b>", ""},
      {"x'; DROP TABLE runs;--", ""},
      {"a&amp;", ""},
      {"\xcc\x88"
       "a",
       ""},  // a mark with no letter before it
      {"a\xe2\x80\x8b"
       "b",
       ""},                      // zero-width space
      {"\xf0\x9f\x90\x91", ""},  // an emoji sheep
      {"ab\xff", ""},            // not UTF-8
      {"\xc0\xaf", ""},          // overlong '/'
      {std::string("a\0b", 3), ""},
      {std::string(300, 'a'), ""},
  };
  for (const Case& c : cases) {
    const auto got = normalizedName(c.in);
    // An empty expectation can stand for a refusal because an empty name is itself refused, so no
    // accepted name needs that value.
    if (c.out.empty()) {
      EXPECT_FALSE(got) << c.in;
    } else {
      // Asserted, not expected, because the next line dereferences the result.
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    }
  }
}

// UTF-8 of code points, so that a table can say which characters a name holds.
std::string utf8(std::initializer_list<char32_t> points) {
  std::string out;
  for (const char32_t c : points) {
    // The ranges are tried in rising order, so each branch needs only its upper bound. Nothing
    // here refuses surrogates or values past 0x10FFFF, so callers must pass real code points.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes, 5 and 6 bits. The shift binds tighter than the |, so no parentheses are needed:
      // U+0301 gives 0xC0 | 0x0C = 0xCC, then 0x80 | 0x01 = 0x81.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes, 4, 6 and 6 bits: U+200D becomes E2 80 8D. The middle group needs the mask to
      // drop the bits already written in the first byte.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes, 3, 6, 6 and 6 bits: U+1F411 becomes F0 9F 90 91, the same bytes the table
      // above spells out for the sheep.
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// `count` Han characters from outside the Basic Multilingual Plane: four bytes each in UTF-8,
// two units in UTF-16.
std::string farHan(int count) {
  std::string out;
  // Counting up from U+20000 makes the characters differ from one another. farHan(20) is 80 bytes
  // and 40 UTF-16 units, so a limit of 20 counted in either of those would wrongly refuse it.
  for (int i = 0; i < count; ++i) out += utf8({static_cast<char32_t>(0x20000 + i)});
  return out;
}

TEST(PlayerName, IsWhatItLooksLikeOrRefusedSayingWhy) {
  struct Case {
    const char* what;
    std::string name;
    std::string why;  // a part of the refusal; empty: taken
  };
  // Limits are tested from both sides: 20 and 21 characters, three marks and four. The four marks
  // all differ, so that row meets the rule on long runs and not the one on repeated marks.
  const Case cases[] = {
      {"Latin", "Ann", ""},
      {"Cyrillic alone", utf8({0x0418, 0x0432, 0x0430, 0x043D}), ""},
      {"Han and Hiragana, as Japanese mixes them", utf8({0x5C71, 0x7530, 0x3055, 0x3093}), ""},
      {"a letter with three marks", utf8({'b', 0x0300, 0x0301, 0x0302}), ""},
      {"20 characters of 4 bytes each", farHan(20), ""},
      {"21 characters of 4 bytes each", farHan(21), "longer than 20 characters"},
      {"empty", "", "empty"},
      {"not UTF-8", "ab\xff", "not UTF-8"},
      {"an emoji", "Bo " + utf8({0x1F411}), "U+1F411: names are letters"},
      {"a leading space", " Ann", "starts or ends with a space"},
      {"a zero-width joiner", utf8({'A', 0x200D, 'B'}), "shows nothing (U+200D)"},
      {"a word joiner", utf8({'A', 0x2060, 'B'}), "shows nothing (U+2060)"},
      {"a soft hyphen", utf8({0x00AD, 'A', 'n', 'n'}), "shows nothing (U+00AD)"},
      {"the Hangul filler", utf8({'a', 0x3164, 'b'}), "Hangul filler (U+3164)"},
      {"the Hangul choseong filler", utf8({0x115F, 'A', 'n', 'n'}), "Hangul filler (U+115F)"},
      {"the halfwidth Hangul filler", utf8({0xFFA0}), "Hangul filler (U+FFA0)"},
      {"a variation selector", utf8({'a', 0xFE0F, 'b'}), "variation selector (U+FE0F)"},
      {"a supplementary variation selector", utf8({'A', 0xE0100}), "variation selector (U+E0100)"},
      {"a letter under four marks", utf8({'b', 0x0300, 0x0301, 0x0302, 0x0303}),
       "run of combining marks"},
      {"the same mark twice", utf8({'x', 0x0307, 0x0307}), "a mark twice over"},
      {"a mark on nothing", utf8({0x0308, 'a'}), "combining mark with no letter"},
      {"a Cyrillic A among Latin letters", utf8({0x0410, 'n', 'n'}), "mixes scripts"},
      {"a Greek Alpha among Latin letters", utf8({0x0391, 'n', 'n'}), "mixes scripts"},
      {"fullwidth Latin", utf8({0xFF2A, 0xFF4F}), "fullwidth form (U+FF2A)"},
      {"two kinds of digits", utf8({0x0661, '2'}), "digits of different kinds"},
  };
  for (const Case& c : cases) {
    const CheckedName got = checkName(c.name);
    if (c.why.empty()) {
      EXPECT_EQ(got.refusal, "") << c.what;
      EXPECT_FALSE(got.name.empty()) << c.what;
    } else {
      // Only a part of the refusal is compared, so its other words may change; where the part
      // holds a U+ number, the refusal must also name the right character.
      EXPECT_NE(got.refusal.find(c.why), std::string::npos) << c.what << ": " << got.refusal;
      // A refusal has to stay on one line, whichever character caused it.
      EXPECT_EQ(got.refusal.find('\n'), std::string::npos) << c.what;
    }
  }
}

TEST(PlayerName, NamesThatCanPassForEachOtherHaveOneSkeleton) {
  // All Cyrillic "РОР" and Latin "POP"; "rn" and "m"; "Ivan" and "lvan".
  const std::pair<std::string, std::string> alike[] = {
      {"POP", utf8({0x0420, 0x041E, 0x0420})}, {"rn", "m"}, {"Ivan", "lvan"}};
  for (const auto& [a, b] : alike) {
    // Both names must be acceptable first; otherwise two refused names could agree on a skeleton
    // that means nothing.
    EXPECT_TRUE(checkName(a).refusal.empty() && checkName(b).refusal.empty()) << a << " " << b;
    EXPECT_EQ(checkName(a).skeleton, checkName(b).skeleton) << a << " " << b;
    // The skeleton computed on its own must equal the one checkName hands back, or names compared
    // by the two routes would not meet.
    EXPECT_EQ(nameSkeleton(a), checkName(a).skeleton) << a;
  }
  // The other direction: folding look-alikes together must not merge names that differ by a whole
  // letter.
  EXPECT_NE(checkName("Ann").skeleton, checkName("Anna").skeleton);
}

TEST(PlayerKey, IsCheckedAndOnlyItsHashIsKept) {
  // The length bounds are 16 and 128, both included; the refused keys below have 15 and 129
  // characters, or one character that is not allowed.
  EXPECT_TRUE(validPlayerKey("abcdefghijklmnop"));
  EXPECT_TRUE(validPlayerKey(std::string(128, 'Z')));
  for (const std::string& bad : std::vector<std::string>{
           "short", "abcdefghijklmno", "abcdefghijklmnop!", "abcd efghijklmnop",
           std::string(129, 'a'), std::string("abcdefghijklmnop\0", 17)})
    EXPECT_FALSE(validPlayerKey(bad)) << bad;
  // The digest of "abc" is a well-known SHA-256 test value; comparing the whole string also fixes
  // the lower-case hex form.
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A generated key has to pass the same check as one sent by a client, and two calls in a row
  // must not give the same key.
  const std::string a = newPlayerKey(), b = newPlayerKey();
  EXPECT_TRUE(validPlayerKey(a));
  EXPECT_NE(a, b);
}

TEST(Boards, DailyBoardsTakeRunsFromTheirDayUntilADayAfter) {
  using namespace std::chrono;
  // sys_days counts days in UTC, so these hours are UTC hours and hour 0 is the exact moment the
  // date changes.
  const auto at = [](int y, int m, int d, int h) { return sys_days{year{y} / m / d} + hours{h}; };
  const BoardName christmasEve = *parseBoard("daily-2026-12-24");
  struct Case {
    Clock::time_point now;
    bool exists, takes;
  };
  // The rows sit on the edges. The board for the 24th appears at 00:00 that day and takes runs for
  // 48 hours; at 00:00 on the 26th it stops taking them but goes on existing, so it can still be
  // read.
  const Case cases[] = {
      {at(2026, 12, 23, 23), false, false}, {at(2026, 12, 24, 0), true, true},
      {at(2026, 12, 25, 23), true, true},   {at(2026, 12, 26, 0), true, false},
      {at(2027, 6, 1, 0), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boardExists(christmasEve, c.now), c.exists) << formatDate(utcDate(c.now));
    EXPECT_EQ(takesRuns(christmasEve, c.now), c.takes) << formatDate(utcDate(c.now));
  }
  // The open board belongs to no day, so even a date long before the others is accepted.
  EXPECT_TRUE(takesRuns(*parseBoard("open"), at(1999, 1, 1, 0)));
  // Parsing is exact: wrong case, a missing or impossible date, trailing characters and path
  // pieces all fail, not just unknown words.
  for (const char* bad : {"Open", "daily-", "daily-2026-02-30", "daily-2026-12-24x",
                          "daily_2026-12-24", "", "../open", "open/"})
    EXPECT_FALSE(parseBoard(bad)) << bad;
  // The hour is dropped: 13:00 on the 24th gives the board of that date, in the same spelling
  // parseBoard reads.
  EXPECT_EQ(dailyBoard(at(2026, 12, 24, 13)).text(), "daily-2026-12-24");
}

TEST(RateLimitTest, TakesNAMinuteAndSaysWhenTheNextMayCome) {
  RateLimit limit(3);
  const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
  // The full allowance may be spent at one instant; 0 means taken, and a positive answer is the
  // number of seconds to wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.take("10.0.0.1", t0), 0);
  EXPECT_EQ(limit.take("10.0.0.1", t0), 20);  // one comes back every 20 s
  EXPECT_EQ(limit.take("10.0.0.2", t0), 0);   // each address has its own
  // The refusal at t0 cost nothing: 15 of the 20 seconds have passed, so 5 remain. If refused
  // calls were charged, the wait would be longer.
  EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(15)), 5);
  EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 0);
  // Only one run came back after 20 seconds and the line above used it, so a second at the same
  // instant is refused.
  EXPECT_GT(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 0);
  // A rate of 0 turns the limit off; it does not mean that no run is taken.
  RateLimit none(0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(none.take("10.0.0.1", t0), 0);
}

TEST(RateLimitTest, TheWaitItGivesIsRoundedUpSoThatTheNextRunIsTakenThen) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Rates whose tokens come back after a fraction of a second beyond a whole one, asked at
  // whole seconds and between them.
  for (const int perMinute : {7, 13, 40, 59}) {
    // At 7 a minute one run comes back every 8.57 s. Asked at 0 ms the wait is 9; asked at 999 ms,
    // 7.57 s remain and the wait is 8.
    for (const int askedAtMs : {0, 250, 999}) {
      RateLimit limit(perMinute);
      const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
      // Spends the whole allowance at t0, so the next run depends on a single one coming back.
      for (int i = 0; i < perMinute; ++i) ASSERT_EQ(limit.take("10.0.0.1", t0), 0);
      const auto asked = t0 + milliseconds(askedAtMs);
      const int wait = limit.take("10.0.0.1", asked);
      ASSERT_GT(wait, 0) << perMinute << " a minute";
      // A second sooner is too soon; after the wait, the run is taken.
      EXPECT_GT(limit.take("10.0.0.1", asked + seconds(wait - 1)), 0)
          << perMinute << " a minute, asked at +" << askedAtMs << " ms, wait " << wait;
      // Two refused calls came before this one, so it also shows that asking too early does not
      // push the promised moment back.
      EXPECT_EQ(limit.take("10.0.0.1", asked + seconds(wait)), 0)
          << perMinute << " a minute, asked at +" << askedAtMs << " ms, wait " << wait;
    }
  }
}

TEST(RateLimitTest, CountsAnIpv6ClientByIts64) {
  // With one run a minute, a second address is refused at t0 exactly when it shares its count with
  // an earlier one.
  RateLimit limit(1);
  const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(limit.take("2001:db8:1:2::1", t0), 0);
  EXPECT_GT(limit.take("2001:db8:1:2:ffff:ffff:ffff:ffff", t0), 0);  // the same /64
  EXPECT_EQ(limit.take("2001:db8:1:3::1", t0), 0);                   // the next one
  EXPECT_EQ(limit.take("192.0.2.1", t0), 0);
  EXPECT_GT(limit.take("::ffff:192.0.2.1", t0), 0);  // IPv4, however it came
  EXPECT_EQ(limit.take("192.0.2.2", t0), 0);
}

TEST(ClientAddress, ParsesAddressesAndRanges) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: no address
  };
  // The accepted rows show one spelling per address: ports and brackets go, hex letters become
  // lower case, and an IPv4 address mapped into IPv6 comes out as plain IPv4. A colon with no port
  // after it is refused.
  const Case addresses[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"192.0.2.1:8080", "192.0.2.1"},
      {"2001:DB8::1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"[2001:db8::1]:443", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::1", "::1"},
      {"", nullptr},
      {"unknown", nullptr},
      {"_hidden", nullptr},
      {"192.0.2", nullptr},
      {"192.0.2.256", nullptr},
      {"[192.0.2.1]", nullptr},
      {"192.0.2.1:", nullptr},
      {"192.0.2.1:x", nullptr},
      {"[2001:db8::1", nullptr},
      {"[2001:db8::1]:", nullptr},
      {"2001:db8::1::2", nullptr},
      {"192.0.2.1, 192.0.2.2", nullptr},
  };
  for (const Case& c : addresses) {
    const std::optional<IpAddress> a = parseIp(c.in);
    if (!c.out) {
      EXPECT_FALSE(a) << c.in;
    } else {
      ASSERT_TRUE(a) << c.in;
      EXPECT_EQ(a->text(), c.out) << c.in;
    }
  }
  for (const char* good : {"10.0.0.0/8", "127.0.0.1", "192.0.2.0/24,2001:db8::/32", "::/0",
                           "0.0.0.0/0", "::ffff:10.0.0.0/104", " 10.0.0.1 , 10.0.0.2 "})
    EXPECT_TRUE(parseCidrs(good)) << good;
  // The prefix may not exceed 32 bits for IPv4 or 128 for IPv6, and one bad entry refuses the
  // whole list, including the empty entry after a trailing comma. Ports and brackets, which
  // parseIp accepts, are refused here.
  for (const char* bad :
       {"", "10.0.0.0/33", "2001:db8::/129", "10.0.0.0/", "10.0.0.0/x", "10.0.0.0/8,",
        "10.0.0.1:80", "[::1]", "10.0.0.0/-1", "example.org", "10.0.0.0/8;10.0.0.1"})
    EXPECT_FALSE(parseCidrs(bad)) << bad;
}

TEST(ClientAddress, TakesTheRightmostUntrustedHopFromTrustedPeersOnly) {
  const TrustedProxies proxies(*parseCidrs("10.0.0.0/8,fd00::/8"));
  struct Case {
    const char* what;
    const char* peer;
    // Each string is one header line, in the order received, and a line may hold several hops
    // separated by commas.
    std::vector<std::string> forwardedFor, forwarded;
    const char* client;
  };
  const Case cases[] = {
      {"an untrusted peer chooses nothing", "192.0.2.7", {"198.51.100.1"}, {}, "192.0.2.7"},
      {"the one hop", "10.0.0.2", {"198.51.100.1"}, {}, "198.51.100.1"},
      {"a client's own claim left of the real hop",
       "10.0.0.2",
       {"6.6.6.6, 198.51.100.1"},
       {},
       "198.51.100.1"},
      {"trusted hops skipped", "10.0.0.2", {"198.51.100.1, 10.1.1.1, fd00::5"}, {}, "198.51.100.1"},
      {"lines in order", "10.0.0.2", {"6.6.6.6", "198.51.100.1"}, {}, "198.51.100.1"},
      {"all trusted: the leftmost", "10.0.0.2", {"10.9.9.9, 10.1.1.1"}, {}, "10.9.9.9"},
      {"no header", "10.0.0.2", {}, {}, "10.0.0.2"},
      {"garbage rightmost", "10.0.0.2", {"198.51.100.1, nonsense"}, {}, "10.0.0.2"},
      {"garbage left of the client is never read",
       "10.0.0.2",
       {"nonsense, 198.51.100.1"},
       {},
       "198.51.100.1"},
      {"an IPv6 hop", "fd00::1", {"2001:db8::7"}, {}, "2001:db8::7"},
      {"a hop with a port", "10.0.0.2", {"198.51.100.1:5555"}, {}, "198.51.100.1"},
      {"Forwarded", "10.0.0.2", {}, {"for=6.6.6.6, for=198.51.100.1;proto=https"}, "198.51.100.1"},
      {"Forwarded, quoted IPv6 with a port",
       "10.0.0.2",
       {},
       {"For=\"[2001:db8::7]:4711\";by=10.0.0.2"},
       "2001:db8::7"},
      {"Forwarded's obfuscated node", "10.0.0.2", {}, {"for=_hidden"}, "10.0.0.2"},
      {"X-Forwarded-For before Forwarded",
       "10.0.0.2",
       {"198.51.100.1"},
       {"for=6.6.6.6"},
       "198.51.100.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proxies.client(c.peer, c.forwardedFor, c.forwarded), c.client) << c.what;
  // With no proxies configured no peer is trusted, so the header is ignored even from an address
  // in a private range.
  EXPECT_EQ(TrustedProxies().client("10.0.0.2", {"198.51.100.1"}, {}), "10.0.0.2");
}

TEST(HttpCaching, BoardsForASecondReplaysForLongAndTagsMatch) {
  const auto now =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 24} + std::chrono::hours(13);
  struct Case {
    const char* path;
    const char* control;
  };
  // A board that can still take runs is cached for a second, a closed one for 300. At 13:00 on the
  // 24th the board of the 22nd has been closed for thirteen hours. Paths that match no cacheable
  // pattern fall to no-store.
  const Case cases[] = {
      {"/api/boards/open", "public, max-age=1"},
      {"/api/boards/open/around/12", "public, max-age=1"},
      {"/api/boards/daily-2026-12-24", "public, max-age=1"},
      {"/api/boards/daily-2026-12-23", "public, max-age=1"},  // takes runs a day after its own
      {"/api/boards/daily-2026-12-22", "public, max-age=300"},
      {"/api/boards/daily-2026-12-22/around/3", "public, max-age=300"},
      {"/api/runs/12/replay", "public, max-age=86400"},
      {"/api/daily", "no-store"},
      {"/api/health", "no-store"},
      {"/api/runs", "no-store"},
      {"/api/boards/open/extra", "no-store"},
  };
  for (const Case& c : cases) EXPECT_EQ(cacheControl(c.path, now), c.control) << c.path;

  const std::string tag = entityTag("{\"runs\":[]}");
  EXPECT_EQ(tag.front(), '"');
  EXPECT_NE(tag, entityTag("{\"runs\":[1]}"));
  EXPECT_TRUE(noneMatchHits(tag, tag));
  EXPECT_TRUE(noneMatchHits("\"other\", " + tag, tag));
  // If-None-Match uses weak comparison, so a W/ prefix put on by a proxy must not stop the match.
  EXPECT_TRUE(noneMatchHits("W/" + tag, tag));
  EXPECT_TRUE(noneMatchHits("*", tag));
  EXPECT_FALSE(noneMatchHits("", tag));
  EXPECT_FALSE(noneMatchHits("\"other\"", tag));
  // Cutting the closing quote off must spoil the match; a comparison by prefix would wrongly hit.
  EXPECT_FALSE(noneMatchHits(tag.substr(0, tag.size() - 1), tag));
}

// An SQLite connection whose database goes away once a transaction commits, while `armed`.
class GoneAfterCommit : public SqlConnection {
 public:
  // Holds references to the caller's two flags, not copies, so a test can switch the failure on
  // and off after the store owns the connection. Both flags must outlive it.
  GoneAfterCommit(std::unique_ptr<SqlConnection> c, const bool& armed, bool& gone)
      : c_(std::move(c)), armed_(armed), gone_(gone) {}
  void exec(const std::string& sql) override {
    check();
    c_->exec(sql);
  }
  std::vector<SqlRow> run(Query q, const std::vector<SqlValue>& params) override {
    check();
    return c_->run(q, params);
  }
  void beginWrite() override {
    check();
    c_->beginWrite();
  }
  void commit() override {
    check();
    c_->commit();
    // Set only after the inner commit has returned, so the data is really stored and it is the
    // next checked call that fails.
    gone_ = armed_;
  }
  // Rollback and the calls after it skip check(), so cleaning up after a failure does not throw a
  // second StoreError from here.
  void rollback() override { c_->rollback(); }
  std::vector<std::string> migration(int version) const override { return c_->migration(version); }
  void lockSchema() override { c_->lockSchema(); }
  bool healthy() override { return c_->healthy(); }
  bool hasTable(const std::string& name) override { return c_->hasTable(name); }
  void setDeadline(SqlDeadline deadline) override { c_->setDeadline(deadline); }

 private:
  void check() {
    if (gone_) throw StoreError("store: the database went away");
  }
  std::unique_ptr<SqlConnection> c_;
  const bool& armed_;
  bool& gone_;
};

TEST(SqlStoreTest, ARunCommittedIsAnsweredWhateverFailsAfter) {
  // The process id in the name keeps test processes running at the same time off each other's
  // file.
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) /
                                     ("herd-board-commit-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  // Declared before the store, so they are destroyed after it and the references its connections
  // hold stay valid.
  bool armed = false, gone = false;
  SqlStore store(
      [&](SqlDeadline deadline) {
        // Every connection the store opens is wrapped around the same two flags, so opening a
        // fresh one does not get round the failure.
        return std::make_unique<GoneAfterCommit>(openSqlite(file.string(), true, deadline), armed,
                                                 gone);
      },
      1, SchemaUse::Migrate, std::chrono::milliseconds(1500));
  const NewRun other{"open",
                     std::string(64, 'a'),
                     "Ann",
                     nameSkeleton("Ann"),
                     400,
                     "start 1\n",
                     std::string(64, '1'),
                     "2026-12-24T10:00:00Z"};
  store.addRun(other);
  // Armed only now, so the first run is stored by a connection that keeps working.
  armed = true;
  NewRun mine = other;
  // Another player, another game and a better time, 300 tenths against 400, so this run becomes a
  // row of its own and ranks first.
  mine.player = std::string(64, 'b');
  mine.name = "Bob";
  mine.skeleton = nameSkeleton("Bob");
  mine.tenths = 300;
  mine.replay = "start 2\n";
  mine.game = std::string(64, '2');
  // The database goes away the moment the run commits: the run is stored, and so answered.
  const AddedRun added = store.addRun(mine);
  // Shows that the failure really was in force; without this, the checks below could pass on a
  // healthy database.
  EXPECT_TRUE(gone);
  EXPECT_EQ(added.kept, Kept::Added);
  // Queries after the commit throw, so the rank has to be known before it.
  EXPECT_EQ(added.rank, 1);
  // Brings the database back, so that the page can be read to confirm that both rows were kept.
  armed = gone = false;
  const BoardPage page = store.page("open", 10, Place{});
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].id, added.id);
  std::filesystem::remove(file);
  // SQLite keeps these files beside the database in write-ahead mode; remove just returns false
  // for one that is not there.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

TEST(VerifyGateTest, RunsAtMostItsNumberAndQueuesABoundedFew) {
  VerifyGate gate(2, 1);
  // A turn is held for as long as its object lives; resetting or destroying it gives the place
  // back.
  auto a = gate.enter();
  auto b = gate.enter();
  ASSERT_TRUE(a && b);
  std::optional<VerifyGate::Turn> waited;
  std::thread waiter([&] { waited = gate.enter(); });  // takes the one place in the queue
  while (gate.waiting() == 0) std::this_thread::yield();
  // With both turns taken and the queue full, the next is turned away at once.
  EXPECT_FALSE(gate.enter());
  // Must come before the join: the waiter blocks inside enter() until a turn is free, so joining
  // first would hang.
  a.reset();
  waiter.join();
  // Read only after the join, which makes the other thread's write to it visible.
  EXPECT_TRUE(waited);
}

TEST(VerifyGateTest, GivesItsPlacesBackSoThatABurstAfterABurstIsVerified) {
  VerifyGate gate(1, 1);
  // With one turn and one place in the queue, a place lost in one round already makes the next
  // round fail.
  for (int burst = 0; burst < 4; ++burst) {
    auto running = gate.enter();
    ASSERT_TRUE(running) << "burst " << burst;
    std::optional<VerifyGate::Turn> waited;
    // Says that enter() returned at all, while waited says whether it returned with a turn; a
    // refusal sets the first and not the second.
    bool entered = false;
    std::thread waiter([&] {
      waited = gate.enter();
      entered = true;
    });
    // Bounded: a gate that kept a place would turn the waiter away at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gate.waiting() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // FAIL returns from the test, and destroying a thread that is still joinable ends the program.
    // So the turn is released first, which frees a waiter that might be blocked, and then the
    // thread is joined.
    if (gate.waiting() != 1) {
      running.reset();
      waiter.join();
      FAIL() << "burst " << burst << ": no place in the queue";
    }
    EXPECT_FALSE(gate.enter()) << "burst " << burst;
    running.reset();
    waiter.join();
    ASSERT_TRUE(entered);
    // The waiter's turn is given back when waited goes out of scope at the end of the round,
    // leaving the gate empty for the next.
    EXPECT_TRUE(waited) << "burst " << burst << ": the waiting run was turned away";
  }
  // And the turns themselves came back: both may run, one after the other, with none waiting.
  auto one = gate.enter();
  ASSERT_TRUE(one);
  // Without this the next enter() would queue behind a turn held by its own thread and block for
  // good.
  one.reset();
  EXPECT_TRUE(gate.enter());
}

TEST(TenthsOf, ReadsTheReportsTime) {
  // The time is kept in whole tenths: 42.3 is 42 * 10 + 3 = 423, and either side of the point may
  // be left out, but not both.
  EXPECT_EQ(tenthsOf("42.3"), 423);
  EXPECT_EQ(tenthsOf(".6"), 6);
  EXPECT_EQ(tenthsOf("113"), 1130);
  // -1 marks a text that is no time and cannot be mistaken for one, since signs are refused. A
  // second decimal is refused, not rounded.
  for (const char* bad : {"", ".", "4.25", "-1.0", "1e3", " 4.2", "4,2"})
    EXPECT_EQ(tenthsOf(bad), -1) << bad;
}

TEST(Verify, APennedRunIsTheTimeItsPassesProve) {
  const std::string run = pennedRun(40000);
  const RunVerdict v = verifyRun(run, {});
  ASSERT_TRUE(v.penned()) << v.line();
  EXPECT_EQ(v.startMicros, 40000LL * 1000000);
  // The line is the whole seconds, a point and one digit, so 423 tenths would read "penned: 42.3
  // seconds".
  EXPECT_EQ(v.line(), "penned: " + std::to_string(v.tenths / 10) + "." +
                          std::to_string(v.tenths % 10) + " seconds");
  // A true header is fine; the comment's claim is never what ranks.
  const std::string truth =
      "# reported: " + v.line().substr(8, v.line().size() - 16) + " seconds\n";
  // The claim is cut out of the verdict: 8 characters of "penned: " in front and 8 of " seconds"
  // behind, hence the size less 16.
  EXPECT_TRUE(verifyRun(truth + run, {}).penned());
  EXPECT_TRUE(verifyRun("# herd replay\n# played: today\n" + truth + run, {}).penned());
  // A comment after the first directive is no header: what it says is not the run's claim.
  EXPECT_TRUE(verifyRun(run + "# reported: 1.0 seconds\n", {}).penned());
}

TEST(Verify, HostileAndUnprovenRunsAreNotPenned) {
  const std::string run = pennedRun(40000);
  const RunVerdict good = verifyRun(run, {});
  ASSERT_TRUE(good.penned());
  std::string moved = run;
  // Replaces the 11 characters of the start line, so the same keys are played in a game that
  // begins a second later.
  moved.replace(moved.find("start 40000"), 11, "start 40001");
  // Cuts the script just before its first key line and puts back the newline lost with it, so the
  // settings stay valid.
  const std::string noKeys = run.substr(0, run.find("\nat ")) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::string line;  // the start of the verdict
  };
  // The same false claim comes in several layouts, since blank lines, indentation, CR LF and a
  // byte-order mark must not hide it. The other rows stop for a reason of their own, and the start
  // of the verdict tells which.
  const Case cases[] = {
      {"a header that claims a better time", "# reported: 1.0 seconds\n" + run,
       "the replay's header says 1.0"},
      {"the claim where the recorder puts it",
       "# herd replay\n# played: 2026-12-22 11:02:13 +0000, in the window, herd 1.0.0\n"
       "# reported: 1.0 seconds\n" +
           run,
       "the replay's header says 1.0"},
      {"the claim after blank lines, indented",
       "# herd replay\n\n  # played: today\n \n\t# reported: 1.0 seconds\n" + run,
       "the replay's header says 1.0"},
      {"the claim in CR LF lines",
       "# herd replay\r\n# played: today\r\n# reported: 1.0 seconds\r\n" + run,
       "the replay's header says 1.0"},
      {"the claim after a byte-order mark", "\xEF\xBB\xBF# reported: 1.0 seconds\n" + run,
       "the replay's header says 1.0"},
      {"another start", moved, ""},
      {"no keys", noKeys, "unfinished"},
      {"ended with ~", "start 40000\npoll 0.01\nat 1 ~\nat 2 z\n", "tilde: "},
      {"Esc", "start 40000\npoll 0.01\nat 1 Esc\n", "esc"},
      {"not a script", "hello\n", "not a replay: "},
      {"binary", std::string("\x00\xff\x01", 3), "not a replay: "},
      {"an unknown replay version", "replay 9\nstart 1\npass 3\n", "not a replay: "},
      {"more than an hour", "start 40000\npoll 0.1\nuntil 7200\n",
       "undecided: stopped at --max-time 3600"},
  };
  for (const Case& c : cases) {
    const RunVerdict v = verifyRun(c.text, {});
    EXPECT_FALSE(v.penned()) << c.what << ": " << v.line();
    // rfind at position 0 tests for a prefix. An empty one matches anything, so the row with
    // another start asserts only that the run is not penned.
    EXPECT_EQ(v.line().rfind(c.line, 0), 0u) << c.what << ": " << v.line();
  }
}

TEST(Verify, TheSameGameWrittenOtherwiseHasOneFingerprintAndAnotherGameAnother) {
  const std::string script = pennedRun(40000);
  // The same game as the window records it: passes in place of polls, fewer of them.
  RecordingPlatform recording(parseScript(script));
  GameState state;
  playGame(state, recording);
  const std::string replay = recording.recorder().text({"today", "the window", "test", ""});
  std::string crlf;
  // Makes a CR LF copy of the replay, to show that line endings do not enter the fingerprint.
  for (const char c : replay) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string game = verifyRun(script, {}).game;
  // 64 characters is the length of a SHA-256 in hex; the check also keeps the comparisons below
  // from passing on two empty strings.
  ASSERT_EQ(game.size(), 64u);
  for (const std::string& same : {replay, crlf, "# mine\n\n" + script + "\n# the end\n"})
    EXPECT_EQ(verifyRun(same, {}).game, game) << same.substr(0, 120);
  // A key the game reads and does nothing with makes another game, of the same time; the
  // game of another start is another too.
  std::string idle = script;
  // The + 1 steps over the newline that find matched, so the new key becomes a line of its own
  // ahead of the first one.
  idle.insert(idle.find("\nat ") + 1, "at 0.3 F1\n");
  for (const std::string& other : {idle, pennedRun(42000)}) {
    const RunVerdict v = verifyRun(other, {});
    // The altered run must still win; otherwise its fingerprint could differ merely because the
    // game was not finished.
    ASSERT_TRUE(v.penned()) << v.line();
    EXPECT_NE(v.game, game) << other.substr(0, 120);
  }
}

TEST(Verify, ARunFromAnotherStartThanTheRulesIsNotPlayed) {
  const std::string run = pennedRun(40000);
  RunRule rule;
  rule.startMicros = 40000LL * 1000000;
  EXPECT_TRUE(verifyRun(run, {}, rule).penned());
  // A single microsecond off is enough: the start is compared exactly, with no rounding to
  // seconds.
  rule.startMicros = 40000LL * 1000000 + 1;
  // Not even a tilde-ended run is judged by its verdict then: the start comes first.
  for (const std::string& text : {run, std::string("start 40000\npoll 0.01\nat 1 ~\n")}) {
    const RunVerdict v = verifyRun(text, {}, rule);
    EXPECT_TRUE(v.wrongStart && !v.penned()) << v.line();
  }
}

TEST(Verify, ARunThatWouldTakeTooLongToPlayIsStoppedByItsCpuBudget) {
  // A microsecond a poll for an hour: billions of polls.
  VerifyLimits limits;
  // A budget of 0.2 s of CPU time against 3600 s / 1 µs = 3.6 billion polls. The script's end
  // stays at the 3600 s limit and not past it, so it is the budget that stops the run.
  limits.cpuMicros = 200000;
  const RunVerdict v = verifyRun("start 40000\npoll 0.000001\nuntil 3600\n", limits);
  EXPECT_FALSE(v.penned());
  EXPECT_EQ(v.line(), "the run took more than its CPU budget to play");
}

}  // namespace
}  // namespace herd::board
