#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "board/sql_connection.h"

namespace herd::board {

// A fixed number of connections, opened as they are first needed and lent to one thread at a
// time. A connection that went bad is dropped when it comes back, and another opened later.
class ConnectionPool {
 public:
  using Opener = std::function<std::unique_ptr<SqlConnection>()>;
  ConnectionPool(Opener open, int size) : open_(std::move(open)), free_(size) {}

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

  Lease take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !idle_.empty() || free_ > 0; });
    if (!idle_.empty()) {
      std::unique_ptr<SqlConnection> c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
    --free_;
    lock.unlock();
    try {
      return Lease(*this, open_());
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
};

}  // namespace herd::board
