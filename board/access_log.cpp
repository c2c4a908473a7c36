/*
 * Request threads append lines to one string under the mutex, and the writer thread swaps that
 * string out and writes it with the lock released, so a slow standard error holds up the writer
 * and not the requests.
 */
#include "board/access_log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace herd::board {

namespace {

// What waits to be written at most; a stalled standard error costs no more memory than this.
constexpr std::size_t kMostPending = 4 << 20;

void writeAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

// writer_ is declared last in the class, so the mutex, buffer and flags that run() uses are built
// before the thread starts.
AccessLog::AccessLog() : writer_([this] { run(); }) {}

AccessLog::~AccessLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  writer_.join();
}

void AccessLog::add(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (pending_.size() + line.size() > kMostPending) {
    ++dropped_;
    return;
  }
  const bool first = pending_.empty();
  pending_ += line;
  // The writer waits while pending_ is empty, so just the first line needs to wake it.
  if (first) ready_.notify_one();
}

void AccessLog::run() {
  std::string out;
  for (;;) {
    std::uint64_t dropped = 0;
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      out.swap(pending_);
      dropped = dropped_;
      dropped_ = 0;
      // Read under the same lock as the swap, so the final round still writes what was added
      // before the stop.
      last = stopping_;
    }
    if (dropped) out += "herd-board: " + std::to_string(dropped) + " access log lines dropped\n";
    writeAll(out);
    out.clear();
    if (last) return;
    // Lines gather for a moment, to be written together.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace herd::board
