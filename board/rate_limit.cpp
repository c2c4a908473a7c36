/*
 * Limits how often each client may submit, with token buckets that are topped up from the elapsed
 * time whenever take looks at them, so no timer is needed. The buckets are touched under mutex_,
 * which take already holds when it calls forgetFull.
 */
#include "board/rate_limit.h"

#include <algorithm>
#include <cmath>

#include "board/client_address.h"

namespace herd::board {

namespace {

constexpr std::size_t kMaxAddresses = 100000;

}  // namespace

void RateLimit::forgetFull(Clock::time_point now) {
  // A full bucket is the same as none: those are dropped, so the table holds only the addresses
  // of the last minute.
  const double perSecond = perMinute_ / 60.0;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double seconds = std::chrono::duration<double>(now - it->second.at).count();
    if (it->second.tokens + seconds * perSecond >= perMinute_) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

int RateLimit::take(const std::string& address, Clock::time_point now) {
  if (perMinute_ <= 0) return 0;
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kMaxAddresses) forgetFull(now);
  const double perSecond = perMinute_ / 60.0;
  auto [it, added] =
      buckets_.try_emplace(clientKey(address), Bucket{static_cast<double>(perMinute_), now});
  Bucket& b = it->second;
  if (!added) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - b.at).count());
    b.tokens = std::min<double>(perMinute_, b.tokens + seconds * perSecond);
    b.at = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // With 30 a minute and 0.25 of a token left, the missing 0.75 comes at 0.5 a second: 1.5
  // seconds, answered as 2.
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond)));
}

}  // namespace herd::board
