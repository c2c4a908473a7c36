#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace herd::board {

// The access log on standard error, written by a thread of its own: a request's thread only
// adds its line to a buffer, so that a flood of requests does not queue on the file's lock. The
// buffer is bounded; lines past it are dropped and counted, and a line says so.
class AccessLog {
 public:
  AccessLog();
  ~AccessLog();  // writes what is left

  void add(const std::string& line);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::string pending_;
  std::uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace herd::board
