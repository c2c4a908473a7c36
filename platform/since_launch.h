#pragma once
#include <chrono>
#include <cstdint>

namespace herd {

// A front end's "now": microseconds on the steady clock since the launch, the moment this was
// made. The launch clock takes its moments from here.
class SinceLaunch {
 public:
  SinceLaunch() : launch_(std::chrono::steady_clock::now()) {}

  std::int64_t micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 launch_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point launch_;
};

}  // namespace herd
