#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>

namespace herd::board {

// At most `running` verifications at once; up to `waiting` more wait for a turn, and past that
// a run is turned away at once.
class VerifyGate {
 public:
  VerifyGate(int running, int waiting) : free_(running), room_(waiting) {}

  class Turn {
   public:
    explicit Turn(VerifyGate& gate) : gate_(&gate) {}
    Turn(Turn&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&& other) noexcept {
      if (this != &other) {
        if (gate_) gate_->leave();
        gate_ = other.gate_;
        other.gate_ = nullptr;
      }
      return *this;
    }
    ~Turn() {
      if (gate_) gate_->leave();
    }

   private:
    VerifyGate* gate_;
  };

  // A turn, after waiting for one if need be; nothing when the queue is full.
  std::optional<Turn> enter() {
    std::unique_lock lock(mutex_);
    if (free_ == 0) {
      if (room_ == 0) return std::nullopt;
      --room_;
      ++waiting_;
      freed_.wait(lock, [&] { return free_ > 0; });
      --waiting_;
      ++room_;
    }
    --free_;
    return Turn(*this);
  }

  // How many wait for a turn now.
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  void leave() {
    std::lock_guard lock(mutex_);
    ++free_;
    freed_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;  // verifications that may start now
  int room_;  // places left in the queue
  int waiting_ = 0;
};

}  // namespace herd::board
