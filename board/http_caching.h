#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace herd::board {

// How long caches may keep a successful GET's answer, by its path: a board and a run's
// neighbours for a second (a balancer's micro-cache then answers the crowd), a daily board
// that takes no more runs for five minutes (only a host's hide still changes it), a replay for
// a day; anything else not at all.
std::string cacheControl(const std::string& path, std::chrono::system_clock::time_point now);

// A strong validator of the body: a quoted hash.
std::string entityTag(const std::string& body);

// Whether an If-None-Match header's value matches the tag: "*", or the tag in its list, weak
// or strong (the weak comparison, as for GET).
bool noneMatchHits(const std::string& ifNoneMatch, const std::string& tag);

}  // namespace herd::board
