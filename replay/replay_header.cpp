#include "replay/replay_header.h"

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

std::string reportedInHeader(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '#') {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kPrefix.size() + kSuffix.size() &&
        line.substr(0, kPrefix.size()) == kPrefix &&
        line.substr(line.size() - kSuffix.size()) == kSuffix)
      return std::string(
          line.substr(kPrefix.size(), line.size() - kPrefix.size() - kSuffix.size()));
    at = end + 1;
  }
  return "";
}

}  // namespace herd
