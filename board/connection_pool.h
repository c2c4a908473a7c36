#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "board/metrics.h"
#include "board/sql_connection.h"
#include "board/store.h"

namespace herd::board {

// A fixed number of connections, opened as they are first needed and lent to one thread at a
// time. A connection that went bad is dropped when it comes back, and another opened later.
// Every lease has a budget: the wait for a connection, its opening and every statement run on
// it end by then, so that a store that stops answering holds no thread for longer.
class ConnectionPool {
 public:
  using Opener = std::function<std::unique_ptr<SqlConnection>(SqlDeadline)>;
  ConnectionPool(Opener open, int size, std::chrono::milliseconds budget)
      : open_(std::move(open)), free_(size), budget_(budget) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> c) : pool_(pool), c_(std::move(c)) {}
    ~Lease() { pool_.giveBack(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqlConnection* operator->() { return c_.get(); }
    SqlConnection& operator*() { return *c_; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<SqlConnection> c_;
  };

  // A connection whose work must be over within the pool's budget, or `budget` if given.
  Lease take(std::optional<std::chrono::milliseconds> budget = std::nullopt) {
    const auto start = SqlDeadline::clock::now();
    const SqlDeadline deadline = start + budget.value_or(budget_);
    std::unique_lock lock(mutex_);
    const bool ready =
        ready_.wait_until(lock, deadline, [&] { return !idle_.empty() || free_ > 0; });
    const double waited = std::chrono::duration<double>(SqlDeadline::clock::now() - start).count();
    Metrics::get().poolWait(waited, !ready);
    if (!ready) throw StoreError("store: no connection came free in time");
    if (!idle_.empty()) {
      std::unique_ptr<SqlConnection> c = std::move(idle_.back());
      idle_.pop_back();
      c->setDeadline(deadline);
      return Lease(*this, std::move(c));
    }
    --free_;
    lock.unlock();
    try {
      std::unique_ptr<SqlConnection> c = open_(deadline);
      c->setDeadline(deadline);
      return Lease(*this, std::move(c));
    } catch (...) {
      std::lock_guard again(mutex_);
      ++free_;
      ready_.notify_one();
      throw;
    }
  }

 private:
  void giveBack(std::unique_ptr<SqlConnection> c) {
    const bool good = c && c->healthy();
    std::lock_guard lock(mutex_);
    if (good) {
      idle_.push_back(std::move(c));
    } else {
      ++free_;
    }
    ready_.notify_one();
  }

  Opener open_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  int free_;  // connections that may still be opened
  std::chrono::milliseconds budget_;
};

}  // namespace herd::board
