/*
 * Picks a Cache-Control value from the pieces of a path, and hashes a body into a tag that is
 * compared with those a client sends back, so that an unchanged body need not be sent again.
 */
#include "board/http_caching.h"

#include "board/board_name.h"
#include "board/player_key.h"

namespace herd::board {

namespace {

constexpr const char* kNoStore = "no-store";

// Empty pieces are kept: "/api/boards/x" gives "", "api", "boards", "x", four in all, while a
// trailing slash adds a fifth and so makes cacheControl answer no-store.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    out.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) return out;
    at = slash + 1;
  }
}

}  // namespace

std::string cacheControl(const std::string& path, std::chrono::system_clock::time_point now) {
  const std::vector<std::string> s = segments(path);
  if (s.size() < 4 || !s[0].empty() || s[1] != "api") return kNoStore;
  if (s[2] == "runs" && s.size() == 5 && s[4] == "replay") return "public, max-age=86400";
  const bool board = s[2] == "boards" && (s.size() == 4 || (s.size() == 6 && s[4] == "around"));
  if (!board) return kNoStore;
  const std::optional<BoardName> name = parseBoard(s[3]);
  // A name that fails to parse, or a daily board that fails boardExists, falls through to the
  // one-second answer.
  if (name && name->daily && boardExists(*name, now) && !takesRuns(*name, now))
    return "public, max-age=300";
  return "public, max-age=1";
}

std::string entityTag(const std::string& body) {
  // The quotes are part of the tag, as noneMatchHits compares them too.
  return "\"" + sha256Hex(body).substr(0, 32) + "\"";
}

bool noneMatchHits(const std::string& ifNoneMatch, const std::string& tag) {
  std::size_t at = 0;
  while (at < ifNoneMatch.size()) {
    std::size_t end = ifNoneMatch.find(',', at);
    if (end == std::string::npos) end = ifNoneMatch.size();
    std::string one = ifNoneMatch.substr(at, end - at);
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.erase(0, 1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.pop_back();
    if (one == "*") return true;
    // W/"ab" is compared as "ab".
    if (one.rfind("W/", 0) == 0) one = one.substr(2);
    if (one == tag) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace herd::board
