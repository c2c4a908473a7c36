#include "replay/replay_header.h"

#include <vector>

namespace herd {

namespace {

constexpr std::string_view kPrefix = "# reported: ", kSuffix = " seconds";

}  // namespace

std::string reportedLine(std::string_view seconds) {
  std::string out(kPrefix);
  out += seconds;
  out += kSuffix;
  return out;
}

// The header is the blank lines and comments before the first directive, read as the script
// reader reads them: after a byte-order mark, lines end at LF (a CR before it is no part of the
// line), and words are split at blanks, so that a comment may be indented: the words of
// reportedLine. The recorder puts
// the claim behind "# herd replay" and "# played:"; it is found wherever it stands in the
// header, blank lines before it or not.
std::string reportedInHeader(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t at =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && blank(line[i])) ++i;
      const std::size_t first = i;
      while (i < line.size() && !blank(line[i])) ++i;
      if (i > first) words.push_back(line.substr(first, i - first));
    }
    if (words.empty()) continue;
    if (words[0][0] != '#') break;
    if (words.size() == 4 && words[0] == "#" && words[1] == "reported:" && words[3] == "seconds")
      return std::string(words[2]);
  }
  return "";
}

}  // namespace herd
