#include "fuzz/trace_digest.h"

#include <cstring>

namespace herd {

TraceDigest::Sum TraceDigest::sum() {
  takeLine(line_);
  line_.clear();
  return sum_;
}

TraceDigest::int_type TraceDigest::overflow(int_type c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  put(std::string_view(&ch, 1));
  return c;
}

std::streamsize TraceDigest::xsputn(const char* s, std::streamsize n) {
  put(std::string_view(s, static_cast<std::size_t>(n)));
  return n;
}

void TraceDigest::put(std::string_view text) {
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    if (line_.empty()) {
      takeLine(text.substr(0, end + 1));
    } else {
      line_.append(text.substr(0, end + 1));
      takeLine(line_);
      line_.clear();
    }
    text.remove_prefix(end + 1);
  }
  line_.append(text);
}

namespace {

constexpr std::string_view kPollKey = ",\"poll\":";

// Where kPollKey is in line, or npos. string_view::find(string_view) would compare with memcmp,
// which the fuzzer intercepts and counts, a tenth of the time on a long game: the commas are
// found with memchr instead, and the key's other bytes compared by hand.
std::size_t findPollKey(std::string_view line) {
  for (std::size_t at = 0; (at = line.find(',', at)) != std::string_view::npos; ++at) {
    if (line.size() - at < kPollKey.size()) break;
    std::size_t n = 1;
    while (n < kPollKey.size() && line[at + n] == kPollKey[n]) ++n;
    if (n == kPollKey.size()) return at;
  }
  return std::string_view::npos;
}

}  // namespace

void TraceDigest::takeLine(std::string_view line) {
  if (line.empty()) return;
  ++sum_.lines;
  for (std::size_t hit; (hit = findPollKey(line)) != std::string_view::npos;) {
    hash(line.substr(0, hit));
    line.remove_prefix(hit + kPollKey.size());
    while (!line.empty() && line.front() >= '0' && line.front() <= '9') line.remove_prefix(1);
  }
  hash(line);
}

void TraceDigest::hash(std::string_view part) {
  // A part's length goes in first, so that the same bytes cut at another place hash apart.
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  sum_.hash = (sum_.hash ^ part.size()) * kPrime;
  sum_.bytes += static_cast<std::int64_t>(part.size());
  while (part.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, part.data(), 8);
    sum_.hash = (sum_.hash ^ word) * kPrime;
    sum_.hash ^= sum_.hash >> 29;
    part.remove_prefix(8);
  }
  for (const char c : part) sum_.hash = (sum_.hash ^ static_cast<unsigned char>(c)) * kPrime;
}

}  // namespace herd
