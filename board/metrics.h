#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace herd::board {

// The server's counters, for --metrics-listen: one set for the process, safe from any thread.
class Metrics {
 public:
  static Metrics& get();

  void request(const std::string& route, int status, double seconds);
  void verified(double seconds);
  void storeError() { storeErrors_.fetch_add(1, std::memory_order_relaxed); }
  // A wait for a pool's connection: how long, and whether it gave up.
  void poolWait(double seconds, bool timedOut);
  // Gauges read when the page is made (the queues' depths), by name.
  void gauge(const std::string& name, const std::string& help, std::function<double()> read);

  // Prometheus's text format, version 0.0.4.
  std::string text();

 private:
  struct Histogram {
    std::vector<std::uint64_t> counts;  // one for each bound, then +Inf
    double sum = 0;
    std::uint64_t count = 0;
  };
  static void observe(Histogram& h, double seconds);
  static void write(std::string& out, const std::string& name, const std::string& labels,
                    const Histogram& h);

  std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Histogram> requestSeconds_;
  Histogram verifySeconds_;
  Histogram poolWaitSeconds_;
  std::uint64_t poolTimeouts_ = 0;
  std::atomic<std::uint64_t> storeErrors_{0};
  struct Gauge {
    std::string name, help;
    std::function<double()> read;
  };
  std::vector<Gauge> gauges_;
};

}  // namespace herd::board
