// The board's rules apart from the network and the store: names, keys, boards' days, the rate
// limit, clients' addresses behind proxies, caching, the verification gate and the server's
// verdict on runs; and what the store answers when its database fails after a commit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
#include "tests/board/penned_run.h"

namespace herd::board {
namespace {

TEST(PlayerName, TakesLettersOfAnyScriptAndStoresNfc) {
  struct Case {
    std::string in;
    std::string out;  // empty: refused
  };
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
    if (c.out.empty()) {
      EXPECT_FALSE(got) << c.in;
    } else {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    }
  }
}

TEST(PlayerKey, IsCheckedAndOnlyItsHashIsKept) {
  EXPECT_TRUE(validPlayerKey("abcdefghijklmnop"));
  EXPECT_TRUE(validPlayerKey(std::string(128, 'Z')));
  for (const std::string& bad : std::vector<std::string>{
           "short", "abcdefghijklmno", "abcdefghijklmnop!", "abcd efghijklmnop",
           std::string(129, 'a'), std::string("abcdefghijklmnop\0", 17)})
    EXPECT_FALSE(validPlayerKey(bad)) << bad;
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string a = newPlayerKey(), b = newPlayerKey();
  EXPECT_TRUE(validPlayerKey(a));
  EXPECT_NE(a, b);
}

TEST(Boards, DailyBoardsTakeRunsFromTheirDayUntilADayAfter) {
  using namespace std::chrono;
  const auto at = [](int y, int m, int d, int h) { return sys_days{year{y} / m / d} + hours{h}; };
  const BoardName christmasEve = *parseBoard("daily-2026-12-24");
  struct Case {
    Clock::time_point now;
    bool exists, takes;
  };
  const Case cases[] = {
      {at(2026, 12, 23, 23), false, false}, {at(2026, 12, 24, 0), true, true},
      {at(2026, 12, 25, 23), true, true},   {at(2026, 12, 26, 0), true, false},
      {at(2027, 6, 1, 0), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boardExists(christmasEve, c.now), c.exists) << formatDate(utcDate(c.now));
    EXPECT_EQ(takesRuns(christmasEve, c.now), c.takes) << formatDate(utcDate(c.now));
  }
  EXPECT_TRUE(takesRuns(*parseBoard("open"), at(1999, 1, 1, 0)));
  for (const char* bad : {"Open", "daily-", "daily-2026-02-30", "daily-2026-12-24x",
                          "daily_2026-12-24", "", "../open", "open/"})
    EXPECT_FALSE(parseBoard(bad)) << bad;
  EXPECT_EQ(dailyBoard(at(2026, 12, 24, 13)).text(), "daily-2026-12-24");
}

TEST(RateLimitTest, TakesNAMinuteAndSaysWhenTheNextMayCome) {
  RateLimit limit(3);
  const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.take("10.0.0.1", t0), 0);
  EXPECT_EQ(limit.take("10.0.0.1", t0), 20);  // one comes back every 20 s
  EXPECT_EQ(limit.take("10.0.0.2", t0), 0);   // each address has its own
  EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(15)), 5);
  EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 0);
  EXPECT_GT(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 0);
  RateLimit none(0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(none.take("10.0.0.1", t0), 0);
}

TEST(RateLimitTest, CountsAnIpv6ClientByIts64) {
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
  EXPECT_EQ(TrustedProxies().client("10.0.0.2", {"198.51.100.1"}, {}), "10.0.0.2");
}

TEST(HttpCaching, BoardsForASecondReplaysForLongAndTagsMatch) {
  const auto now =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 24} + std::chrono::hours(13);
  struct Case {
    const char* path;
    const char* control;
  };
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
  EXPECT_TRUE(noneMatchHits("W/" + tag, tag));
  EXPECT_TRUE(noneMatchHits("*", tag));
  EXPECT_FALSE(noneMatchHits("", tag));
  EXPECT_FALSE(noneMatchHits("\"other\"", tag));
  EXPECT_FALSE(noneMatchHits(tag.substr(0, tag.size() - 1), tag));
}

// An SQLite connection whose database goes away once a transaction commits, while `armed`.
class GoneAfterCommit : public SqlConnection {
 public:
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
    gone_ = armed_;
  }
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
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) /
                                     ("herd-board-commit-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  bool armed = false, gone = false;
  SqlStore store(
      [&](SqlDeadline deadline) {
        return std::make_unique<GoneAfterCommit>(openSqlite(file.string(), true, deadline), armed,
                                                 gone);
      },
      1, SchemaUse::Migrate, std::chrono::milliseconds(1500));
  const NewRun other{"open", std::string(64, 'a'), "Ann", 400, "start 1\n", "2026-12-24T10:00:00Z"};
  store.addRun(other);
  armed = true;
  NewRun mine = other;
  mine.player = std::string(64, 'b');
  mine.tenths = 300;
  mine.replay = "start 2\n";
  // The database goes away the moment the run commits: the run is stored, and so answered.
  const AddedRun added = store.addRun(mine);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(added.existed);
  EXPECT_EQ(added.rank, 1);
  armed = gone = false;
  const BoardPage page = store.page("open", 10, Place{});
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].id, added.id);
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

TEST(VerifyGateTest, RunsAtMostItsNumberAndQueuesABoundedFew) {
  VerifyGate gate(2, 1);
  auto a = gate.enter();
  auto b = gate.enter();
  ASSERT_TRUE(a && b);
  std::optional<VerifyGate::Turn> waited;
  std::thread waiter([&] { waited = gate.enter(); });  // takes the one place in the queue
  while (gate.waiting() == 0) std::this_thread::yield();
  // With both turns taken and the queue full, the next is turned away at once.
  EXPECT_FALSE(gate.enter());
  a.reset();
  waiter.join();
  EXPECT_TRUE(waited);
}

TEST(TenthsOf, ReadsTheReportsTime) {
  EXPECT_EQ(tenthsOf("42.3"), 423);
  EXPECT_EQ(tenthsOf(".6"), 6);
  EXPECT_EQ(tenthsOf("113"), 1130);
  for (const char* bad : {"", ".", "4.25", "-1.0", "1e3", " 4.2", "4,2"})
    EXPECT_EQ(tenthsOf(bad), -1) << bad;
}

TEST(Verify, APennedRunIsTheTimeItsPassesProve) {
  const std::string run = pennedRun(40000);
  const RunVerdict v = verifyRun(run, {});
  ASSERT_TRUE(v.penned()) << v.line();
  EXPECT_EQ(v.startMicros, 40000LL * 1000000);
  EXPECT_EQ(v.line(), "penned: " + std::to_string(v.tenths / 10) + "." +
                          std::to_string(v.tenths % 10) + " seconds");
  // A true header is fine; the comment's claim is never what ranks.
  EXPECT_TRUE(
      verifyRun("# reported: " + v.line().substr(8, v.line().size() - 16) + " seconds\n" + run, {})
          .penned());
}

TEST(Verify, HostileAndUnprovenRunsAreNotPenned) {
  const std::string run = pennedRun(40000);
  const RunVerdict good = verifyRun(run, {});
  ASSERT_TRUE(good.penned());
  std::string moved = run;
  moved.replace(moved.find("start 40000"), 11, "start 40001");
  const std::string noKeys = run.substr(0, run.find("\nat ")) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::string line;  // the start of the verdict
  };
  const Case cases[] = {
      {"a header that claims a better time", "# reported: 1.0 seconds\n" + run,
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
    EXPECT_EQ(v.line().rfind(c.line, 0), 0u) << c.what << ": " << v.line();
  }
}

TEST(Verify, ARunFromAnotherStartThanTheRulesIsNotPlayed) {
  const std::string run = pennedRun(40000);
  RunRule rule;
  rule.startMicros = 40000LL * 1000000;
  EXPECT_TRUE(verifyRun(run, {}, rule).penned());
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
  limits.cpuMicros = 200000;
  const RunVerdict v = verifyRun("start 40000\npoll 0.000001\nuntil 3600\n", limits);
  EXPECT_FALSE(v.penned());
  EXPECT_EQ(v.line(), "the run took more than its CPU budget to play");
}

}  // namespace
}  // namespace herd::board
