#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace herd::board {

// N submissions a minute from each client (an IPv4 address, or an IPv6 /64), as a bucket of N that
// fills again at N a minute; 0 takes no count at all.
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}

  // Takes one from the address's bucket: 0 if it had one, else the whole seconds until it will.
  int take(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  void forgetFull(Clock::time_point now);

  int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace herd::board
