// The replay fuzzer's digest of a trace: it must sum a trace as withoutPolls() leaves it,
// however the trace is cut into writes, and tell apart traces that differ anywhere else.
#include "fuzz/trace_digest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/recording_platform.h"
#include "tests/sim_runner.h"

namespace herd {
namespace {

// The digest of text written in pieces of `piece` bytes (0: at once).
TraceDigest::Sum digestOf(const std::string& text, std::size_t piece = 0) {
  TraceDigest digest;
  std::ostream out(&digest);
  if (!piece) out << text;
  for (std::size_t at = 0; piece && at < text.size(); at += piece) out << text.substr(at, piece);
  return digest.sum();
}

std::string golden() {
  return test::readFile(std::string(HERD_TEST_DATA) + "/golden/storm.jsonl");
}

TEST(TraceDigest, SumsTheTraceWithoutItsPollsHoweverItIsWritten) {
  const std::string trace = golden();
  ASSERT_NE(trace.find(",\"poll\":"), std::string::npos);
  const TraceDigest::Sum whole = digestOf(trace);
  EXPECT_EQ(whole.bytes, static_cast<std::int64_t>(withoutPolls(trace).size()));
  EXPECT_EQ(whole.lines, static_cast<std::int64_t>(test::lines(trace).size()));
  for (const std::size_t piece : {1, 3, 7, 8, 100, 4096}) EXPECT_EQ(digestOf(trace, piece), whole);
  // Another poll count in every event changes nothing; a last line without its newline is
  // still counted.
  std::string otherPolls = trace;
  for (std::size_t at = 0; (at = otherPolls.find(",\"poll\":", at)) != std::string::npos;)
    otherPolls.insert(at += 8, "9");
  EXPECT_EQ(digestOf(otherPolls), whole);
  EXPECT_EQ(digestOf(trace.substr(0, trace.size() - 1)).lines, whole.lines);
}

TEST(TraceDigest, TellsApartTracesThatDifferOutsideThePolls) {
  const std::string trace = golden();
  const TraceDigest::Sum whole = digestOf(trace);
  std::string oneByte = trace;
  const std::size_t tick = oneByte.find("\"tick\"", oneByte.size() / 2);
  ASSERT_NE(tick, std::string::npos);
  oneByte[tick + 1] = 'T';
  std::string joined = trace;
  joined.erase(joined.find('\n'), 1);
  std::string moved = trace;  // a newline one place later: the same bytes, cut elsewhere
  const std::size_t nl = moved.find('\n');
  std::swap(moved[nl], moved[nl + 1]);
  for (const std::string& other : {oneByte, joined, moved, trace + trace.substr(0, 10)})
    EXPECT_NE(digestOf(other), whole);
}

}  // namespace
}  // namespace herd
