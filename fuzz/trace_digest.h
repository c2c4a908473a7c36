#pragma once
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

namespace herd {

// A trace as the replay fuzzer compares two of them, without keeping either: every event line,
// its poll number left out as withoutPolls() leaves it out, goes into a running 64-bit hash
// (FNV-1a, 8 bytes at a time), with a count of the lines and bytes kept. It holds one line at a
// time, so a game of days costs no more memory than one of a minute.
class TraceDigest : public std::streambuf {
 public:
  struct Sum {
    std::uint64_t hash = 14695981039346656037ULL;
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    bool operator==(const Sum&) const = default;
  };

  // The sum so far, with a last line that has no newline yet.
  Sum sum();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void put(std::string_view text);
  void takeLine(std::string_view line);
  void hash(std::string_view part);

  std::string line_;  // the line being written, reused from one to the next
  Sum sum_;
};

}  // namespace herd
