/*
 * Gathers counts and durations from the whole process in one shared object and renders them as a
 * Prometheus page. Recording calls put a duration into a single histogram bucket, and the running
 * totals the format wants are worked out only when the page is written. A mutex guards everything
 * but the store error count, which is atomic. Gauges hold no value here: each is a function called
 * while the page is made.
 */
#include "board/metrics.h"

#include <cstdio>

namespace herd::board {

namespace {

// Seconds: from a quick read to a store that gives up.
constexpr double kBounds[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                              0.25,  0.5,    1,     2.5,  5,     10};
constexpr std::size_t kBoundCount = sizeof kBounds / sizeof kBounds[0];

// Seventeen significant digits carry a double without loss, at the price of looks: 0.1 is written
// as 0.10000000000000001.
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

// The object is made on first use, which C++ guarantees happens once even when several threads
// arrive together.
Metrics& Metrics::get() {
  static Metrics m;
  return m;
}

// The caller must hold the mutex. The buckets are allocated at the first observation, so an unused
// histogram has an empty vector, which write allows for.
void Metrics::observe(Histogram& h, double seconds) {
  if (h.counts.empty()) h.counts.assign(kBoundCount + 1, 0);
  // Finds the first bound not below the value; a value equal to a bound belongs to it, as "le"
  // demands. So 0.03 and 0.05 both go to index 5, and 20 passes all the bounds into the last
  // bucket, +Inf.
  std::size_t i = 0;
  while (i < kBoundCount && seconds > kBounds[i]) ++i;
  ++h.counts[i];
  h.sum += seconds;
  ++h.count;
}

void Metrics::write(std::string& out, const std::string& name, const std::string& labels,
                    const Histogram& h) {
  // Each bucket line counts all values up to its bound. After 0.03, 0.03 and 20, le 0.025 shows 0,
  // le 0.05 to 10 show 2, and +Inf shows 3, the same as the count line.
  std::uint64_t below = 0;
  const std::string sep = labels.empty() ? "" : labels + ",";
  for (std::size_t i = 0; i <= kBoundCount; ++i) {
    below += h.counts.empty() ? 0 : h.counts[i];
    out += name + "_bucket{" + sep + "le=\"" + (i < kBoundCount ? number(kBounds[i]) : "+Inf") +
           "\"} " + std::to_string(below) + "\n";
  }
  const std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + number(h.sum) + "\n";
  out += name + "_count" + braces + " " + std::to_string(h.count) + "\n";
}

void Metrics::request(const std::string& route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  observe(requestSeconds_[route], seconds);
}

void Metrics::verified(double seconds) {
  std::lock_guard lock(mutex_);
  observe(verifySeconds_, seconds);
}

// A wait that gave up is counted in the histogram too, so the timeouts are a part of its count.
void Metrics::poolWait(double seconds, bool timedOut) {
  std::lock_guard lock(mutex_);
  observe(poolWaitSeconds_, seconds);
  if (timedOut) ++poolTimeouts_;
}

// The function is kept and called for every page, so whatever it refers to must live as long as
// pages are made.
void Metrics::gauge(const std::string& name, const std::string& help,
                    std::function<double()> read) {
  std::lock_guard lock(mutex_);
  gauges_.push_back({name, help, std::move(read)});
}

std::string Metrics::text() {
  std::lock_guard lock(mutex_);
  std::string out;
  out += "# HELP herd_board_requests_total Requests answered, by route and status.\n";
  out += "# TYPE herd_board_requests_total counter\n";
  for (const auto& [key, n] : requests_)
    out += "herd_board_requests_total{route=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(n) + "\n";
  out += "# HELP herd_board_request_seconds Time from a request read to its answer, by route.\n";
  out += "# TYPE herd_board_request_seconds histogram\n";
  for (const auto& [route, h] : requestSeconds_)
    write(out, "herd_board_request_seconds", "route=\"" + route + "\"", h);
  out += "# HELP herd_board_verify_seconds Time a submitted replay took to play again.\n";
  out += "# TYPE herd_board_verify_seconds histogram\n";
  write(out, "herd_board_verify_seconds", "", verifySeconds_);
  out += "# HELP herd_board_pool_wait_seconds Time spent waiting for a store connection.\n";
  out += "# TYPE herd_board_pool_wait_seconds histogram\n";
  write(out, "herd_board_pool_wait_seconds", "", poolWaitSeconds_);
  out += "# HELP herd_board_pool_timeouts_total Waits for a store connection that gave up.\n";
  out += "# TYPE herd_board_pool_timeouts_total counter\n";
  out += "herd_board_pool_timeouts_total " + std::to_string(poolTimeouts_) + "\n";
  out += "# HELP herd_board_store_errors_total Statements or connections the store failed.\n";
  out += "# TYPE herd_board_store_errors_total counter\n";
  out += "herd_board_store_errors_total " + std::to_string(storeErrors_.load()) + "\n";
  // These functions run with the mutex held, and it is not recursive: a gauge that called request,
  // verified, poolWait, gauge or text would lock up. A slow one holds up every thread that
  // records.
  for (const Gauge& g : gauges_) {
    out += "# HELP " + g.name + " " + g.help + "\n# TYPE " + g.name + " gauge\n";
    out += g.name + " " + number(g.read()) + "\n";
  }
  return out;
}

}  // namespace herd::board
