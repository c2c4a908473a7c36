#pragma once
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace herd::board {

// The server's threads: a fixed number, and a bounded queue of accepted connections waiting for
// one. A connection that finds the queue full is served at once on the accepting thread with
// `shedding()` true, so that it is answered "busy" instead of waiting without end; so is one
// that waited in the queue for longer than `stale`, whose client would have its answer late.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(int threads, std::size_t room, std::chrono::milliseconds stale)
      : room_(room), stale_(stale) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~ConnectionQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock lock(mutex_);
      if (!stopping_ && jobs_.size() < room_) {
        jobs_.push_back({std::move(fn), std::chrono::steady_clock::now()});
        ready_.notify_one();
        return;
      }
    }
    shedding_ = true;
    fn();
    shedding_ = false;
  }

  // Runs what is queued, then ends the threads.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

  // Connections waiting for a thread.
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }

  // Whether the connection being served on this thread is to be turned away.
  static bool shedding() { return shedding_; }

 private:
  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      shedding_ = std::chrono::steady_clock::now() - job.queued > stale_;
      job.fn();
      shedding_ = false;
    }
  }

  struct Job {
    std::function<void()> fn;
    std::chrono::steady_clock::time_point queued;
  };

  inline static thread_local bool shedding_ = false;
  std::size_t room_;
  std::chrono::milliseconds stale_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace herd::board
